"""The arithmetic of tools/measure-program and its run of the program, the
floor and the runtime; see that file for what it measures and why."""

import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SETTLE = 6  # start-up and first frames are not part of the steady state
XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset"]


def schedstat_ns(texts):
    """CPU time in ns of a process, from the schedstat of each of its threads.

    The clock ticks of /proc/PID/stat count in 10 ms steps, too coarse for a
    process that spends a fraction of a percent; the scheduler's own account
    counts in ns.
    """
    return sum(int(text.split()[0]) for text in texts if text.strip())


def voluntary_switches(status):
    """The voluntary switches of a thread, from its /proc status: each time the
    GUI thread sleeps in the event loop it later wakes, so they count the
    wakes, the largest part of a resting cost."""
    for line in status.splitlines():
        if line.startswith("voluntary_ctxt_switches"):
            return int(line.split()[1])
    raise ValueError("no voluntary_ctxt_switches in the status")


def memory_line(status):
    """Resident and anonymous memory as /proc status gives them."""
    return "".join(
        f"{' '.join(line.split()[:3])}  " for line in status.splitlines() if "VmRSS" in line or "RssAnon" in line
    )


def anon_kb(status):
    for line in status.splitlines():
        if "RssAnon" in line:
            return int(line.split()[1])
    raise ValueError("no RssAnon in the status")


def submits_line(status_json):
    """Textures submitted per panel, from `vrsim status`."""
    status = json.loads(status_json)
    return " ".join(f"{o['key']}={o['texture']['submits']}" for o in status["overlays"])


def counter(counters_json, name):
    return json.loads(counters_json).get(name, 0)


def percent(before_ns, after_ns, window):
    """Share of a core, to three places, as printed and as the ratio uses it."""
    return f"{(after_ns - before_ns) / 1e9 / window * 100:.3f}"


def ratio(cpu, floor_cpu):
    """The program's CPU against the floor's, both as printed."""
    cpu, floor_cpu = float(cpu), float(floor_cpu)
    return f"{cpu / floor_cpu:.2f}" if floor_cpu > 0 else "inf"


def per_second(before, after, window):
    """A count's rate, truncated to whole units as the report has always shown it."""
    return int((after - before) / window)


def renders(log):
    """Frames rendered, from the scene graph's timing log. It names no window,
    so this counts both panels together."""
    return sum(1 for line in log.splitlines() if "time in renderer" in line)


def descendant(name, root, table):
    """The first process called `name` below `root`, breadth first.

    `table` maps each pid to (parent pid, command name). The machine may run
    other copies (other people's tests): only ours, below the job that started
    it, counts.
    """
    children = {}
    for pid, (parent, _) in sorted(table.items()):
        children.setdefault(parent, []).append(pid)
    queue = [root]
    while queue:
        for child in children.get(queue.pop(0), []):
            if table[child][1] == name:
                return child
            queue.append(child)
    return None


def medians(lines):
    """Median value per label of "label value" lines."""
    values = {}
    for line in lines:
        label, value = line.split()
        values.setdefault(label, []).append(float(value))
    return {label: statistics.median(v) for label, v in values.items()}


def viewer_summary(cpus, ratios):
    """The viewer case against the same case headless: as measured and against
    each case's own floor, which takes out most of what the machine's other
    load did to either window."""
    cpu, ratio_of = medians(cpus), medians(ratios)
    headless, viewer = cpu["dashboard-open"], cpu["dashboard-open-viewer"]
    return (
        f"dashboard open with the viewer following it: voltaro {viewer:.3f}% of a core, "
        f"{viewer / headless:.2f} times the same case headless ({headless:.3f}%); against their floors "
        f"{ratio_of['dashboard-open-viewer']:.2f} and {ratio_of['dashboard-open']:.2f}, "
        f"{ratio_of['dashboard-open-viewer'] / ratio_of['dashboard-open']:.2f} times"
    )


def rounds_summary(ratios):
    values = {}
    for line in ratios:
        label, value = line.split()
        values.setdefault(label, []).append(float(value))
    return [
        f"{label}: median ratio {statistics.median(v):.2f} of {len(v)} ({', '.join(f'{x:.2f}' for x in v)})"
        for label, v in values.items()
    ]


def parse_arguments(args):
    """[--rounds N] [--soak] [seconds] -> (rounds, soak, window)."""
    args = list(args)
    rounds, soak = 1, False
    if args[:1] == ["--rounds"]:
        rounds = int(args[1])
        args = args[2:]
    if args[:1] == ["--soak"]:
        soak = True
        args = args[1:]
    window = int(args[0]) if args else (600 if soak else 30)
    return rounds, soak, window


# What follows reads the live system and starts processes.


def read(path):
    try:
        return Path(path).read_text()
    except OSError:
        return ""


def cpu_ns(pid):
    return schedstat_ns(read(task / "schedstat") for task in Path(f"/proc/{pid}/task").glob("*"))


def process_table():
    table = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        stat = read(entry / "stat")
        if not stat:
            continue
        # The name sits in parentheses and may hold spaces; the parent follows the state.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        table[int(entry.name)] = (parent, name)
    return table


class Session:
    def __init__(self, root, rounds, soak, window):
        self.bin = root / "build" / "bin"
        self.rounds, self.soak, self.window = rounds, soak, window
        self.work = Path(tempfile.mkdtemp())
        self.server = None
        env = os.environ
        env["HOME"] = str(self.work / "home")
        env["XDG_CONFIG_HOME"] = str(self.work / "config")
        env["XDG_DATA_HOME"] = str(self.work / "data")
        env["XDG_RUNTIME_DIR"] = str(self.work / "runtime")
        env["VRSIM_SOCKET"] = str(self.work / "runtime" / "vrsim.sock")
        for folder in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            Path(env[folder]).mkdir(parents=True, exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        self.cpus, self.ratios = [], []

    def vrsim(self, *args, check=True):
        return subprocess.run(
            [str(self.bin / "vrsim"), *args], check=check, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
        ).stdout

    def battery(self, name, uid, percent_left):
        entry = self.work / "ps" / "sys" / "class" / "power_supply" / name
        (entry / "device").mkdir(parents=True)
        for file, value in (
            ("type", "Battery"), ("present", 1), ("status", "Discharging"),
            ("energy_full", 50000000), ("energy_now", percent_left * 500000), ("device/uid", uid),
        ):
            (entry / file).write_text(f"{value}\n")

    def measure(self, label, dashboard, levels, floor_args=()):
        shutil.rmtree(self.work / "ps", ignore_errors=True)
        for number, level in enumerate(levels):
            self.battery(f"BAT{number}", number + 1, level)
        log_path = self.work / f"{label}.log"
        with open(log_path, "w") as log:
            job = subprocess.Popen(
                [*XVFB, "env", f"UMOCKDEV_DIR={self.work / 'ps'}", "LD_PRELOAD=libumockdev-preload.so.0",
                 str(self.bin / "voltaro")],
                stdout=log, stderr=subprocess.STDOUT,
                env={**os.environ, "QT_LOGGING_RULES": "qt.scenegraph.time.renderer.debug=true"},
            )
        floor_job = subprocess.Popen(
            [*XVFB, str(self.bin / "voltaro-floor"), *floor_args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
        )
        time.sleep(SETTLE)
        table = process_table()
        pid, floor = descendant("voltaro", job.pid, table), descendant("voltaro-floor", floor_job.pid, table)
        if pid is None:
            print(f"{label}: voltaro is not running")
            print(read(log_path), end="")
            sys.exit(1)
        if floor is None:
            print(f"{label}: the floor is not running")
            sys.exit(1)
        if dashboard == "open":
            self.vrsim("dashboard", "open")
            time.sleep(2)
        before, floor_before = cpu_ns(pid), cpu_ns(floor)
        wakes_before = voluntary_switches(read(f"/proc/{pid}/task/{pid}/status"))
        floor_wakes_before = voluntary_switches(read(f"/proc/{floor}/task/{floor}/status"))
        renders_before = renders(read(log_path))
        submits_before = submits_line(self.vrsim("status"))
        wanted_before = counter(self.vrsim("counters"), "framesWanted")
        read_before = counter(self.vrsim("counters"), "framesReceived")
        anon_minute = None
        if self.soak:
            time.sleep(60 - SETTLE)
            anon_minute = anon_kb(read(f"/proc/{pid}/status"))
            time.sleep(self.window - 60 + SETTLE)
        else:
            time.sleep(self.window)
        after, floor_after = cpu_ns(pid), cpu_ns(floor)
        wakes_after = voluntary_switches(read(f"/proc/{pid}/task/{pid}/status"))
        floor_wakes_after = voluntary_switches(read(f"/proc/{floor}/task/{floor}/status"))
        cpu, floor_cpu = percent(before, after, self.window), percent(floor_before, floor_after, self.window)
        cpu_ratio = ratio(cpu, floor_cpu)
        load = " ".join(read("/proc/loadavg").split()[:3])
        print(f"{label} ({self.window}s after {SETTLE}s, load average {load}):")
        print(f"  CPU: voltaro {cpu}%, floor {floor_cpu}% of a core; ratio {cpu_ratio}")
        self.ratios.append(f"{label} {cpu_ratio}")
        self.cpus.append(f"{label} {cpu}")
        print(f"  GUI thread wakes per second: voltaro {per_second(wakes_before, wakes_after, self.window)}, "
              f"floor {per_second(floor_wakes_before, floor_wakes_after, self.window)}")
        print(f"  memory: voltaro {memory_line(read(f'/proc/{pid}/status'))}")
        print(f"          floor   {memory_line(read(f'/proc/{floor}/status'))}")
        if anon_minute is not None:
            print(f"  anonymous at 1 minute {anon_minute} kB, at {self.window + SETTLE} s "
                  f"{anon_kb(read(f'/proc/{pid}/status'))} kB")
        print(f"  frames rendered (both panels): {renders(read(log_path)) - renders_before}")
        print(f"  textures submitted per panel: before [{submits_before}] after [{submits_line(self.vrsim('status'))}]")
        print(f"  frames the runtime asked for: {counter(self.vrsim('counters'), 'framesWanted') - wanted_before}, "
              f"read back: {counter(self.vrsim('counters'), 'framesReceived') - read_before}", flush=True)
        for process in (pid, floor):
            try:
                os.kill(process, signal.SIGTERM)
            except ProcessLookupError:
                pass
        job.wait()
        floor_job.wait()
        if dashboard == "open":
            self.vrsim("dashboard", "close")

    def start_runtime(self, mode):
        serve = [str(self.bin / "vrsim"), "serve"]
        if mode == "viewer":
            # The viewer follows the first overlay listed, the dashboard's panel.
            command = [*XVFB, *serve, "--state", str(self.work / "state")]
        else:
            command = [*serve, "--headless", "--state", str(self.work / "state")]
        with open(self.work / "runtime.log", "w") as log:
            self.server = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        for _ in range(100):
            if subprocess.run([str(self.bin / "vrsim"), "status"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        runtime_log = read(self.work / "runtime.log")
        if mode == "viewer" and "no viewer window" in runtime_log:
            print(f"vrsim opened no viewer: {runtime_log}")
            sys.exit(1)

    def stop_runtime(self):
        self.vrsim("stop")
        self.server.wait()
        self.server = None

    def run(self):
        self.start_runtime("headless")
        if self.soak:
            self.measure("rest", "closed", (80, 70, 90))
        else:
            for _ in range(self.rounds):
                self.measure("rest", "closed", (80, 70, 90))
                self.measure("hud-shown", "closed", (80, 15, 90), ["--hud"])
                self.measure("dashboard-open", "open", (80, 70, 90))
                self.stop_runtime()
                self.start_runtime("viewer")
                self.measure("dashboard-open-viewer", "open", (80, 70, 90))
                self.stop_runtime()
                self.start_runtime("headless")
            print(viewer_summary(self.cpus, self.ratios))
            if self.rounds > 1:
                print("\n".join(rounds_summary(self.ratios)))
        self.stop_runtime()

    def close(self):
        if self.server is not None:
            self.server.terminate()
            self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def main(args, root):
    session = Session(root, *parse_arguments(args))
    try:
        session.run()
    finally:
        session.close()
    return 0
