"""What tools/ci-distribution decides without running a build: the SDK
stand-in's link command, the linkage of the program, where dpkg looks for a
library's package, and the table of steps."""

import shlex
import unittest

from voltaro_tools import ci_distribution


class LinkCommand(unittest.TestCase):
    LINK = ("/usr/bin/c++ -fPIC -O2 -g -DNDEBUG -fno-omit-frame-pointer -shared -Wl,-soname,libopenvr_api.so "
            "-o ../../bin/libopenvr_api.so CMakeFiles/openvr_api.dir/Entry.cpp.o -o-not-an-output.o "
            "../protocol/libvrsim_protocol.a /usr/lib/x86_64-linux-gnu/libGL.so \n")

    def test_written_elsewhere_without_soname(self):
        [command] = ci_distribution.rewrite_link_command(self.LINK, "/tmp/ci work/libopenvr_api.so")
        words = shlex.split(command)
        self.assertFalse([word for word in words if "soname" in word])
        # Only the output changes: the objects, other flags and libraries stay in order.
        self.assertEqual(words[words.index("-o") + 1], "/tmp/ci work/libopenvr_api.so")
        self.assertEqual(words.count("-o"), 1)
        self.assertEqual([word for word in words if word not in ("-o", "/tmp/ci work/libopenvr_api.so")],
                         [word for word in shlex.split(self.LINK)
                          if word not in ("-o", "../../bin/libopenvr_api.so", "-Wl,-soname,libopenvr_api.so")])

    def test_empty_lines_are_no_commands(self):
        self.assertEqual(ci_distribution.rewrite_link_command("\n  \n", "/x.so"), [])


class Linkage(unittest.TestCase):
    DYNAMIC = """
 0x0000000000000001 (NEEDED)             Shared library: [{needed}]
 0x0000000000000001 (NEEDED)             Shared library: [libQt5Quick.so.5]
 0x000000000000001d ({path})            Library {path_lower}: [{origin}]
"""
    LOADS = "\tlibopenvr_api.so => {found} (0x00007f01)\n\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x7f02)\n"

    def fault(self, needed="libopenvr_api.so", path="RUNPATH", origin="$ORIGIN", found="/opt/v/libopenvr_api.so"):
        dynamic = self.DYNAMIC.format(needed=needed, path=path, path_lower=path.lower(), origin=origin)
        return ci_distribution.linkage_fault("/opt/v/voltaro", "/opt/v", dynamic, self.LOADS.format(found=found))

    def test_by_name_and_beside_itself(self):
        self.assertIsNone(self.fault())
        self.assertIsNone(self.fault(path="RPATH"))

    def test_faults(self):
        cases = [
            # A library without a SONAME, linked by its path, is looked for there on every machine.
            (dict(needed="/work/build-sdk/openvr-sdk/lib/linux64/libopenvr_api.so"), "(NEEDED)"),
            (dict(needed="libopenvr_api.so.1"), "[libopenvr_api.so.1]"),
            (dict(origin="/work/build/bin"), "[/work/build/bin]"),
            (dict(origin="$ORIGIN/lib"), "[$ORIGIN/lib]"),
            (dict(found="/usr/lib/libopenvr_api.so"), "loads openvr_api from elsewhere"),
            (dict(found="/opt/v/sub/libopenvr_api.so"), "/opt/v/sub/libopenvr_api.so"),
        ]
        for change, shown in cases:
            with self.subTest(**change):
                fault = self.fault(**change)
                self.assertIsNotNone(fault)
                self.assertTrue(fault.startswith("/opt/v/voltaro"), fault)
                self.assertIn(shown, fault)


class PackageOwner(unittest.TestCase):
    def test_candidates_under_both_spellings_of_the_merged_lib(self):
        cases = [
            ("/lib/x86_64-linux-gnu/libQt5Core.so.5", "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8",
             ["/lib/x86_64-linux-gnu/libQt5Core.so.5", "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5",
              "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8", "/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8"]),
            ("/usr/lib/libx.so.1", "/usr/lib/libx.so.1",
             ["/usr/lib/libx.so.1", "/lib/libx.so.1"]),
            # Only a whole /usr folder is taken off.
            ("/usrlocal/libx.so", "/usrlocal/libx.so", ["/usrlocal/libx.so", "/usr/usrlocal/libx.so"]),
        ]
        for path, real, candidates in cases:
            with self.subTest(path):
                self.assertEqual(ci_distribution.owner_candidates(path, real), candidates)

    def test_package_of_the_first_answer(self):
        cases = [
            ("libqt5core5a:amd64: /usr/lib/x86_64-linux-gnu/libQt5Core.so.5\n", "libqt5core5a"),
            ("libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6\nlibc6:i386: /lib/x86_64-linux-gnu/libc.so.6\n", "libc6"),
            ("libgl1: /usr/lib/x86_64-linux-gnu/libGL.so.1\n", "libgl1"),
            ("", ""),
        ]
        for output, owner in cases:
            with self.subTest(owner=owner):
                self.assertEqual(ci_distribution.dpkg_owner(output), owner)


class Steps(unittest.TestCase):
    def test_each_step_timed_until_the_next_and_the_last_until_the_end(self):
        now = [0.0]
        steps = ci_distribution.Steps(clock=lambda: now[0])
        # The first step may start in the first second.
        steps.start("layout")
        now[0] = 0.9
        steps.start("build")
        now[0] = 752.6
        steps.start("a step whose name is long")
        now[0] = 100000.2
        steps.finish()
        steps.finish()
        self.assertEqual(steps.table(), [
            "    0s  layout",
            "  751s  build",
            "99247s  a step whose name is long",
        ])

    def test_no_steps_no_table(self):
        steps = ci_distribution.Steps(clock=lambda: 5.0)
        steps.finish()
        self.assertEqual(steps.table(), [])


if __name__ == "__main__":
    unittest.main()
