"""What tools/ci-distribution reads from the runtime's status and a package's fields."""

import json
import unittest

from voltaro_tools import distribution


STATUS = json.dumps({
    "apps": [{"key": "Tarvix.BatteryMonitor", "manifest": "/opt/v/Ampora.vrmanifest", "autoLaunch": True}],
    "overlays": [
        {"key": "Tarvix.BatteryMonitor.dashboard", "dashboard": True,
         "thumbnail": {"file": "/opt/v/Resources/LightningBolt.png"}},
        {"key": "Tarvix.BatteryMonitor.dashboard2", "dashboard": True, "thumbnail": {"file": None}},
        {"key": "Tarvix.BatteryMonitor.hud", "dashboard": False, "thumbnail": None},
    ],
}, indent=4)


class Status(unittest.TestCase):
    def test_registry_and_thumbnails(self):
        self.assertEqual(distribution.registered_apps(STATUS), {"Tarvix.BatteryMonitor": "/opt/v/Ampora.vrmanifest"})
        self.assertEqual(distribution.shown_thumbnails(STATUS), {"/opt/v/Resources/LightningBolt.png"})

    def test_answers(self):
        cases = [
            ("registered", "Tarvix.BatteryMonitor", 0),
            # An overlay's key is not a registration, nor is a prefix.
            ("registered", "Tarvix.BatteryMonitor.dashboard", 1),
            ("registered", "Tarvix", 1),
            ("registered-manifest", "/opt/v/Ampora.vrmanifest", 0),
            ("registered-manifest", "/opt/v", 1),
            ("shown-thumbnail", "/opt/v/Resources/LightningBolt.png", 0),
            ("shown-thumbnail", "/opt/v/Resources/LightningBolt", 1),
        ]
        for command, argument, code in cases:
            with self.subTest(command=command, argument=argument):
                self.assertEqual(distribution.answer(command, [argument], STATUS), code)
        empty = json.dumps({"apps": [], "overlays": []})
        self.assertEqual(distribution.answer("registered", ["Tarvix.BatteryMonitor"], empty), 1)


class Depends(unittest.TestCase):
    FIELD = ("libc6 (>= 2.34), libqt5core5a (>= 5.15.1), libqt5svg5-dev | libgl1-mesa-dri, "
             "qml-module-qtquick-controls2:amd64, libstdc++6 [amd64] (>= 12)")

    def test_names_without_versions_qualifiers_and_with_alternatives(self):
        self.assertEqual(distribution.depends_names(self.FIELD), {
            "libc6", "libqt5core5a", "libqt5svg5-dev", "libgl1-mesa-dri", "qml-module-qtquick-controls2",
            "libstdc++6"})

    def test_missing_names_are_whole_names(self):
        # libqt5svg5-dev does not stand for libqt5svg5, nor libc6 for libc.
        self.assertEqual(distribution.missing_depends(self.FIELD, ["libqt5svg5", "libc", "libc6", "libstdc++6"]),
                         ["libqt5svg5", "libc"])
        self.assertEqual(distribution.missing_depends("", ["libc6"]), ["libc6"])


class Linkage(unittest.TestCase):
    def test_needed_libraries_in_order(self):
        dynamic = """
Dynamic section at offset 0x2d0 contains 31 entries:
  Tag        Type                         Name/Value
 0x0000000000000001 (NEEDED)             Shared library: [libopenvr_api.so]
 0x0000000000000001 (NEEDED)             Shared library: [libQt5Quick.so.5]
 0x000000000000000e (SONAME)             Library soname: [libvoltaro.so]
 0x000000000000001d (RUNPATH)            Library runpath: [$ORIGIN]
"""
        self.assertEqual(distribution.needed_libraries(dynamic), ["libopenvr_api.so", "libQt5Quick.so.5"])

    def test_where_the_loader_finds_a_library(self):
        ldd = """	linux-vdso.so.1 (0x00007ffd)
	libopenvr_api.so => /opt/v/libopenvr_api.so (0x00007f01)
	libQt5Quick.so.5 => /lib/x86_64-linux-gnu/libQt5Quick.so.5 (0x00007f02)
	libmissing.so.1 => not found
	/lib64/ld-linux-x86-64.so.2 (0x00007f03)
"""
        cases = [
            ("libopenvr_api.so", "/opt/v/libopenvr_api.so"),
            ("libQt5Quick.so.5", "/lib/x86_64-linux-gnu/libQt5Quick.so.5"),
            # Not "not", which a package owner look-up would then be asked about.
            ("libmissing.so.1", None),
            ("libQt5Quick.so", None),
        ]
        for library, path in cases:
            with self.subTest(library):
                self.assertEqual(distribution.resolved_path(ldd, library), path)


if __name__ == "__main__":
    unittest.main()
