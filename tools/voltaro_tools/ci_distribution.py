"""The run of tools/ci-distribution: its builds, packages and round trips
against vrsim; see that file for what it checks and why. The reading of the
runtime's status and of the packages' fields is in distribution.py."""

import filecmp
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from voltaro_tools import distribution

XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset"]
# --install and --uninstall must work from a shell with no display.
NO_DISPLAY = ["env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"]
APP_KEY = "Tarvix.BatteryMonitor"
VERSION = "1.0.0.4"
# What the program loads at run time without linking it: QML modules, the SVG
# image plugin, the GL driver.
RUNTIME_DEPENDS = ["qml-module-qtquick-controls2", "qml-module-qtgraphicaleffects", "libqt5svg5", "libgl1-mesa-dri"]


class Failure(Exception):
    """A check that did not hold; its message follows "FAIL: "."""


def fail(message):
    raise Failure(message)


def lines_with(text, word):
    """The lines of `text` that contain `word`, as grep shows them."""
    return "\n".join(line for line in text.splitlines() if word in line)


class Steps:
    """The steps' names as they start, and how long each took."""

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.current = None
        self.started = 0.0
        self.times = []

    def start(self, name):
        self.finish()
        self.current = name
        self.started = self.clock()

    def finish(self):
        if self.current is None:
            return
        self.times.append((int(self.clock() - self.started), self.current))
        self.current = None

    def table(self):
        return [f"{seconds:5d}s  {name}" for seconds, name in self.times]


def rewrite_link_command(link_txt, output):
    """The client library's link command, writing to `output` and without
    -soname, as the SDK's library is linked."""
    lines = []
    for line in link_txt.splitlines():
        line = re.sub(r"-Wl,-soname,[^ ]*", "", line, count=1)
        line = re.sub(r" -o [^ ]*", lambda _: f" -o {shlex.quote(str(output))}", line, count=1)
        lines.append(line)
    return [line for line in lines if line.strip()]


def linkage_fault(program, folder, dynamic, loads):
    """What is wrong with how `program` finds openvr_api, from its `readelf -d`
    and `ldd`: it must link the library by name and find it beside itself."""
    if not re.search(r"NEEDED.*\[libopenvr_api\.so\]", dynamic):
        return f"{program}: {lines_with(dynamic, 'NEEDED')}"
    if not re.search(r"R.*PATH.*\[\$ORIGIN\]", dynamic):
        return f"{program}: {lines_with(dynamic, 'PATH')}"
    if f"libopenvr_api.so => {folder}/libopenvr_api.so" not in loads:
        return f"{program} loads openvr_api from elsewhere: {lines_with(loads, 'openvr')}"
    return None


def owner_candidates(path, real):
    """The spellings under which dpkg may have registered a library: as found,
    and as its real file, each under the merged /lib and /usr/lib."""
    candidates = []
    for spelling in (path, real):
        other = spelling[len("/usr"):] if spelling.startswith("/usr/") else "/usr" + spelling
        for candidate in (spelling, other):
            if candidate not in candidates:
                candidates.append(candidate)
    return candidates


def dpkg_owner(search_output):
    """The package of `dpkg -S`'s first answer, without its architecture."""
    lines = search_output.splitlines()
    return lines[0].split(":", 1)[0].strip() if lines else ""


def status_shows(command, argument, status):
    try:
        return distribution.answer(command, [argument], status) == 0
    except (ValueError, KeyError, TypeError) as error:
        print(f"unreadable status: {error!r}", file=sys.stderr)
        return False


def run(command, **options):
    return subprocess.run([str(part) for part in command], check=True, **options)


def output_of(command, **options):
    """A command's standard output, without its closing newlines; it must succeed."""
    return run(command, stdout=subprocess.PIPE, text=True, **options).stdout.rstrip("\n")


def runtime_folders(work):
    """A runtime of our own: its own home, config, data and socket."""
    root = Path(tempfile.mkdtemp(dir=work))
    for name in ("state", "config", "data", "runtime"):
        (root / name).mkdir()
    (root / "runtime").chmod(0o700)
    env = dict(os.environ)
    env.update(HOME=str(root), XDG_CONFIG_HOME=str(root / "config"), XDG_DATA_HOME=str(root / "data"),
               XDG_RUNTIME_DIR=str(root / "runtime"), VRSIM_SOCKET=str(root / "runtime" / "vrsim.sock"))
    return root / "state", env


def end(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Runtime:
    """vrsim serving over one set of folders; started again, it finds the
    registry it kept."""

    def __init__(self, program, state, env):
        self.program = program
        self.state = state
        self.env = env
        self.server = None

    def start(self):
        self.server = subprocess.Popen([str(self.program), "serve", "--headless", "--state", str(self.state)],
                                       env=self.env, stdin=subprocess.DEVNULL)
        for _ in range(200):
            if subprocess.run([str(self.program), "status"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.05)
        fail("vrsim did not start")

    def status(self):
        return output_of([self.program, "status"], env=self.env)

    def quit(self):
        run([self.program, "quit"], env=self.env, stdout=subprocess.DEVNULL)

    def wait(self):
        code = self.server.wait()
        self.server = None
        return code

    def stop(self):
        subprocess.run([str(self.program), "stop"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.wait()

    def close(self):
        end(self.server)
        self.server = None


class Distribution:
    def __init__(self, root, work):
        self.root = root
        self.work = work
        self.build = root / "build"
        self.vrsim = self.build / "bin" / "vrsim"
        self.jobs = len(os.sched_getaffinity(0))
        self.steps = Steps()

    def step(self, name):
        self.steps.start(name)
        print(f"=== {name}")

    def round_trip(self, program, folder, runtime):
        """The program in `folder` registers the manifest beside itself, from a
        shell with no display, shows the thumbnail beside itself on a normal
        run, and unregisters again."""
        manifest = folder / "Ampora.vrmanifest"
        thumbnail = folder / "Resources" / "LightningBolt.png"
        if not manifest.is_file():
            fail(f"no manifest in {folder}")
        if not thumbnail.is_file():
            fail(f"no thumbnail in {folder}")
        state, env = runtime_folders(self.work)
        vrsim = Runtime(runtime, state, env)
        normal_run = None
        try:
            vrsim.start()
            if subprocess.run(NO_DISPLAY + [str(program), "--install"], env=env).returncode != 0:
                fail(f"{program} --install")
            status = vrsim.status()
            if not status_shows("registered-manifest", str(manifest), status):
                fail(f"registered manifest is not {manifest}: {status}")

            # A normal run, on a virtual display, until the runtime tells it to quit.
            log = self.work / "run.log"
            with open(log, "w") as log_file:
                normal_run = subprocess.Popen(XVFB + [str(program)], env=env, stdin=subprocess.DEVNULL,
                                              stdout=log_file, stderr=subprocess.STDOUT)
            shown = False
            for _ in range(300):
                if status_shows("shown-thumbnail", str(thumbnail), vrsim.status()):
                    shown = True
                    break
                time.sleep(0.1)
            vrsim.quit()
            if normal_run.wait() != 0:
                fail(f"normal run: {log.read_text(errors='replace').rstrip()}")
            if not shown:
                fail(f"thumbnail is not {thumbnail}: {log.read_text(errors='replace').rstrip()}")
            # The runtime ends after the program it told to quit.
            if vrsim.wait() != 0:
                fail("the runtime did not end cleanly after quit")

            # Started again, the runtime still knows the program.
            vrsim.start()
            if not status_shows("registered", APP_KEY, vrsim.status()):
                fail("registration lost with the runtime's restart")
            if subprocess.run(NO_DISPLAY + [str(program), "--uninstall"], env=env).returncode != 0:
                fail(f"{program} --uninstall")
            if status_shows("registered", APP_KEY, vrsim.status()):
                fail("still registered after --uninstall")
            vrsim.stop()
        finally:
            end(normal_run)
            vrsim.close()
        print(f"round trip from {folder}: ok")

    def check_linkage(self, program, folder):
        fault = linkage_fault(program, folder, output_of(["readelf", "-d", program]), output_of(["ldd", program]))
        if fault:
            fail(fault)

    def owner_of(self, path):
        """The Debian package that installed a library, whichever of the merged
        /lib and /usr/lib spellings it registered."""
        for candidate in owner_candidates(path, os.path.realpath(path)):
            search = subprocess.run(["dpkg", "-S", candidate], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True)
            owner = dpkg_owner(search.stdout)
            if owner:
                return owner
        return ""

    def check_package(self, deb, name, runtime):
        """`deb` is the package `name`, passes lintian, depends on what its
        binaries load, and its program makes the round trip against `runtime`
        (None: the package's own vrsim)."""

        def field(key):
            return subprocess.run(["dpkg-deb", "-f", str(deb), key], stdout=subprocess.PIPE,
                                  text=True).stdout.rstrip("\n")

        if field("Package") != name:
            fail(f"{deb} is not {name}")
        if field("Version") != VERSION:
            fail(f"{deb}: version {field('Version')}")
        if not field("Maintainer"):
            fail(f"{deb}: no maintainer")
        # Informational and pedantic findings are shown, not failed on.
        if subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", str(deb)]).returncode != 0:
            fail(f"{deb}: lintian found errors or warnings (above)")
        depends = output_of(["dpkg-deb", "-f", deb, "Depends"])
        missing = distribution.missing_depends(depends, RUNTIME_DEPENDS)
        if missing:
            fail(f"{deb} does not depend on " + "\n".join(missing))

        unpacked = self.work / name
        run(["dpkg-deb", "-x", deb, unpacked])
        folder = unpacked / "usr" / "lib" / "voltaro"
        try:
            link = os.readlink(unpacked / "usr" / "bin" / "voltaro")
        except OSError:
            link = ""
        if link != "../lib/voltaro/voltaro":
            fail(f"{deb}: no bin/voltaro link")
        if not (unpacked / "usr" / "share" / "doc" / name / "copyright").is_file():
            fail(f"{deb}: no licence")
        self.check_linkage(folder / "voltaro", folder)
        for binary in (folder / "voltaro", folder / "libopenvr_api.so"):
            if binary.is_file() and str(self.root).encode() in binary.read_bytes():
                fail(f"{deb}: the build tree ({self.root}) is named in the packaged binaries")

        # Every library a packaged binary links comes from the package itself or
        # from a package it depends on.
        for binary in (folder / "voltaro", folder / "libopenvr_api.so", unpacked / "usr" / "bin" / "vrsim"):
            if not binary.is_file():
                continue
            for lib in distribution.needed_libraries(output_of(["readelf", "-d", binary])):
                if (folder / lib).exists():
                    continue
                loads = subprocess.run(["ldd", str(binary)], stdout=subprocess.PIPE, text=True).stdout
                path = distribution.resolved_path(loads, lib)
                if path is None:
                    fail(f"{binary}: {lib} not found")
                owner = self.owner_of(path)
                if not owner:
                    fail(f"{binary}: no package owns {path}")
                if distribution.missing_depends(depends, [owner]):
                    fail(f"{deb}: {binary} needs {lib} from {owner}, not in Depends")

        self.round_trip(unpacked / "usr" / "bin" / "voltaro", folder, runtime or unpacked / "usr" / "bin" / "vrsim")

    def only_package(self, folder, pattern):
        debs = sorted(folder.glob(pattern))
        if len(debs) != 1:
            fail(f"{len(debs)} packages {pattern} in {folder}, not one")
        return debs[0]

    def built(self, command, log, message):
        """Runs a build with its output in `log`, shown only when it fails."""
        with open(log, "w") as log_file:
            code = subprocess.run([str(part) for part in command], stdout=log_file).returncode
        if code != 0:
            lines = log.read_text(errors="replace").splitlines()
            print("\n".join(lines[-50:]))
            fail(message)

    def sdk_layout(self):
        """A folder laid out as the OpenVR SDK, from the substitute header and
        client library; kept with its build, which names it in its cache."""
        sdk = self.root / "build-sdk" / "openvr-sdk"
        for folder in ("headers", "lib/linux64", "lib/win64", "bin/win64"):
            (sdk / folder).mkdir(parents=True, exist_ok=True)
        shutil.copy(self.root / "vrsim" / "include" / "openvr.h", sdk / "headers")
        # The Windows files only complete the layout; a Linux build must not pick them.
        (sdk / "lib" / "win64" / "openvr_api.lib").write_bytes(b"")
        (sdk / "bin" / "win64" / "openvr_api.dll").write_bytes(b"")
        # The client library linked again, from the same objects, without -soname,
        # and without debug information, as the SDK ships it: its debug information
        # names this build's folders, which the package check looks for.
        client = self.build / "vrsim" / "client"
        relinked = self.work / "libopenvr_api.so"
        link_txt = (client / "CMakeFiles" / "openvr_api.dir" / "link.txt").read_text()
        for command in rewrite_link_command(link_txt, relinked):
            subprocess.run(command, shell=True, cwd=client, check=True)
        run(["strip", "--strip-debug", relinked])
        # Replaced only when it changed, so the build against it is not relinked for nothing.
        library = sdk / "lib" / "linux64" / "libopenvr_api.so"
        if not library.exists() or not filecmp.cmp(relinked, library, shallow=False):
            shutil.copy(relinked, library)
        soname = lines_with(output_of(["readelf", "-d", library]), "SONAME")
        if soname:
            print(soname)
            fail("the SDK-layout library has a SONAME")
        return sdk

    def check(self):
        root, work, build = self.root, self.work, self.build
        run([root / "tools" / "install-deps"])
        if not os.access(self.vrsim, os.X_OK):
            run([root / "tools" / "build", "voltaro", "vrsim"])

        self.step("SDK layout from the substitute header and client library")
        sdk = self.sdk_layout()

        self.step("SDK-layout build: configure and build")
        build_sdk = root / "build-sdk"
        configure_log = work / "sdk-configure.log"
        with open(configure_log, "w") as log_file:
            configured = subprocess.run(
                ["cmake", "-S", str(root), "-B", str(build_sdk), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DVOLTARO_USE_OPENVR_SDK=ON", f"-DOPENVR_SDK_DIR={sdk}"], stdout=log_file).returncode
        if configured != 0:
            print(configure_log.read_text(errors="replace"), end="")
            fail("configure with the SDK")
        announced = lines_with(configure_log.read_text(errors="replace"), "-- Built against the OpenVR SDK")
        if not announced:
            fail("the configure step did not build against the OpenVR SDK")
        print(announced)
        self.built(["cmake", "--build", build_sdk, f"-j{self.jobs}"], work / "sdk-build.log", "build")

        self.step("SDK-layout build: tests")
        run(XVFB + ["ctest", "--output-on-failure", "-j1"], cwd=build_sdk)

        self.step("SDK-layout build: the program moved out of its build folder")
        self.check_linkage(build_sdk / "bin" / "voltaro", build_sdk / "bin")
        moved = work / "moved"
        run(["cp", "-a", build_sdk / "bin", moved])
        self.check_linkage(moved / "voltaro", moved)
        self.round_trip(moved / "voltaro", moved, self.vrsim)

        self.step("Ninja Multi-Config build")
        build_multi = root / "build-multi"
        run(["cmake", "-G", "Ninja Multi-Config", "-S", root, "-B", build_multi, "-DVOLTARO_BUILD_TESTS=OFF"],
            stdout=subprocess.DEVNULL)
        # The program's folder is what differs here; the runtime may come from build/.
        self.built(["cmake", "--build", build_multi, "--config", "RelWithDebInfo", f"-j{self.jobs}",
                    "--target", "voltaro"], work / "multi-build.log", "multi-config build")
        multi = build_multi / "bin" / "RelWithDebInfo"
        if not (multi / "libopenvr_api.so").is_file():
            fail("no openvr_api beside the multi-config program")
        self.round_trip(multi / "voltaro", multi, self.vrsim)

        self.step("Debian package for headsets (SDK-layout build)")
        run(["cpack", "-G", "DEB", "-B", work / "sdk-package"], cwd=build_sdk, stdout=subprocess.DEVNULL)
        self.check_package(self.only_package(work / "sdk-package", "voltaro_*.deb"), "voltaro", self.vrsim)

        self.step("Debian preview package (simulated runtime)")
        # Configured again, so the package settings are those of this checkout.
        run(["cmake", build], stdout=subprocess.DEVNULL)
        run(["cpack", "-G", "DEB", "-B", work / "preview-package"], cwd=build, stdout=subprocess.DEVNULL)
        self.check_package(self.only_package(work / "preview-package", "voltaro-vrsim-preview_*.deb"),
                           "voltaro-vrsim-preview", None)

        self.steps.finish()
        print("=== distribution checks passed; time per step:")
        print("\n".join(self.steps.table()))


def describe(command):
    return command if isinstance(command, str) else shlex.join(str(part) for part in command)


def main(args, root, usage):
    if args:
        print(usage, file=sys.stderr)
        return 2
    # Output in order with that of the commands it runs.
    sys.stdout.reconfigure(line_buffering=True)
    # Stopped from outside, it still ends what it started and removes its folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    # Builds in other folders share the compiler cache with build/.
    os.environ.update(CCACHE_BASEDIR=str(root), CCACHE_NOHASHDIR="true")
    work = Path(tempfile.mkdtemp())
    try:
        Distribution(root, work).check()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"FAIL: {describe(error.cmd)}: exit status {error.returncode}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0
