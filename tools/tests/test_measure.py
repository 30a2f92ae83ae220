"""The arithmetic of tools/measure-program."""

import json
import unittest

from voltaro_tools import measure


class CpuTime(unittest.TestCase):
    def test_sums_every_thread_and_skips_threads_gone_between_listing_and_reading(self):
        threads = ["1500000000 200 30\n", "", "2500000001 7 1\n"]
        self.assertEqual(measure.schedstat_ns(threads), 4000000001)

    def test_share_of_a_core_and_ratio_use_the_printed_figures(self):
        cases = [
            # before, after, window, floor before, floor after -> cpu, floor, ratio
            (0, 300_000_000, 30, 0, 150_000_000, "1.000", "0.500", "2.00"),
            # 0.123 / 0.040, not the unrounded 0.1235 / 0.040 (3.09).
            (10**9, 10**9 + 12_345_678, 10, 0, 4_000_000, "0.123", "0.040", "3.07"),
            # A floor that spent nothing measurable has no ratio.
            (0, 5_000_000, 10, 7, 7, "0.050", "0.000", "inf"),
            (0, 4_000, 10, 0, 4_000_000, "0.000", "0.040", "0.00"),
        ]
        for before, after, window, floor_before, floor_after, cpu, floor, ratio in cases:
            with self.subTest(cpu=cpu, floor=floor):
                self.assertEqual(measure.percent(before, after, window), cpu)
                self.assertEqual(measure.percent(floor_before, floor_after, window), floor)
                self.assertEqual(measure.ratio(cpu, floor), ratio)

    def test_wakes_per_second_are_whole_and_truncated(self):
        self.assertEqual(measure.per_second(100, 399, 10), 29)
        self.assertEqual(measure.per_second(5, 5, 30), 0)


class ProcStatus(unittest.TestCase):
    STATUS = (
        "Name:\tvoltaro\nVmPeak:\t  900000 kB\nVmRSS:\t   81234 kB\nRssAnon:\t   20480 kB\n"
        "RssFile:\t   60754 kB\nvoluntary_ctxt_switches:\t1234\nnonvoluntary_ctxt_switches:\t56\n"
    )

    def test_reads_wakes_and_memory(self):
        self.assertEqual(measure.voluntary_switches(self.STATUS), 1234)
        self.assertEqual(measure.anon_kb(self.STATUS), 20480)
        self.assertEqual(measure.memory_line(self.STATUS), "VmRSS: 81234 kB  RssAnon: 20480 kB  ")

    def test_a_status_without_the_field_is_an_error_not_zero(self):
        with self.assertRaises(ValueError):
            measure.voluntary_switches("Name:\tvoltaro\n")


class RuntimeReports(unittest.TestCase):
    def test_submits_per_panel_in_the_runtime_order(self):
        status = {"overlays": [
            {"key": "dashboard", "texture": {"submits": 12, "width": 1920}},
            {"key": "alert", "texture": {"submits": 0}},
        ]}
        self.assertEqual(measure.submits_line(json.dumps(status)), "dashboard=12 alert=0")
        self.assertEqual(measure.submits_line('{"overlays": []}'), "")

    def test_counters_absent_count_zero(self):
        self.assertEqual(measure.counter('{"framesWanted": 90}', "framesWanted"), 90)
        self.assertEqual(measure.counter('{"framesWanted": 90}', "framesReceived"), 0)

    def test_renders_count_the_timing_lines_only(self):
        log = "qt.scenegraph.time.renderer: time in renderer: total 3ms\nother\n" \
              "qt.scenegraph.time.renderer: time in renderer: total 2ms\n"
        self.assertEqual(measure.renders(log), 2)


class Descendant(unittest.TestCase):
    def test_finds_our_copy_below_the_job_and_not_another_one(self):
        table = {
            10: (1, "xvfb-run"), 11: (10, "Xvfb"), 12: (10, "env"), 13: (12, "voltaro"),
            # Someone else's copy, started earlier, outside our job.
            5: (1, "voltaro"),
            20: (1, "xvfb-run"), 21: (20, "voltaro-floor"),
        }
        self.assertEqual(measure.descendant("voltaro", 10, table), 13)
        self.assertEqual(measure.descendant("voltaro-floor", 20, table), 21)
        self.assertIsNone(measure.descendant("voltaro", 20, table))


class Summaries(unittest.TestCase):
    def test_viewer_against_headless_from_medians(self):
        cpus = ["dashboard-open 0.200", "dashboard-open-viewer 0.500", "dashboard-open 0.100",
                "dashboard-open-viewer 0.700", "dashboard-open 0.400", "dashboard-open-viewer 0.600",
                "rest 0.050"]
        ratios = ["dashboard-open 2.00", "dashboard-open-viewer 6.00", "dashboard-open 1.00",
                  "dashboard-open-viewer 3.00", "dashboard-open 4.00", "dashboard-open-viewer 5.00"]
        self.assertEqual(
            measure.viewer_summary(cpus, ratios),
            "dashboard open with the viewer following it: voltaro 0.600% of a core, 3.00 times the same case "
            "headless (0.200%); against their floors 5.00 and 2.00, 2.50 times")

    def test_median_of_an_even_count_is_the_mean_of_the_middle_two(self):
        self.assertEqual(measure.medians(["rest 1.00", "rest 4.00", "rest 2.00", "rest 9.00"]), {"rest": 3.0})

    def test_rounds_keep_the_order_of_labels_and_values(self):
        self.assertEqual(
            measure.rounds_summary(["rest 1.20", "hud-shown 0.90", "rest 0.80", "hud-shown 1.10", "rest 1.00"]),
            ["rest: median ratio 1.00 of 3 (1.20, 0.80, 1.00)", "hud-shown: median ratio 1.00 of 2 (0.90, 1.10)"])


class Arguments(unittest.TestCase):
    def test_forms(self):
        cases = [
            ([], (1, False, 30)),
            (["10"], (1, False, 10)),
            (["--rounds", "5", "60"], (5, False, 60)),
            (["--soak"], (1, True, 600)),
            (["--soak", "120"], (1, True, 120)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(measure.parse_arguments(args), expected)


if __name__ == "__main__":
    unittest.main()
