#!/usr/bin/env python3
"""The benchmark table of bench/report.py when a measurement failed: the failed rows say
why, every other row keeps its figures, and the exit status is 1; the Windows form's
table under the Linux one, its install run held to its target."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "report.py")
DATA = ["32 MiB random", "4 MiB", "16 MiB", "8 files, 4 MiB", "50 files of 4 KiB", "one 32 MiB file"]


def gbench(name, **figures):
    return {"run_name": name, "run_type": "iteration", **figures}


def write_results(folder):
    """The results of a run in which every measurement succeeded and met its target."""
    engine = {"benchmarks": [
        gbench("crc/versus-read/real_time", readers=2, ratio=1.0, ours_bytes_per_second=15e9,
               read_bytes_per_second=15e9),
        gbench("crc/ours/real_time", bytes_per_second=20e9),
        gbench("crc/peer/real_time", bytes_per_second=5e9),
        gbench("manifest/100/real_time", tasks_per_second=40000),
        gbench("manifest/300/real_time", tasks_per_second=39000),
    ]}
    win_engine = {"benchmarks": [gbench("crc/ours/real_time", bytes_per_second=10e9)]}
    files = {"engine.json": engine, "win-engine.json": win_engine, "window.json": {
        "plugins": 2, "delay_ms": 50,
        "nginx": {"ms": [30.0], "requests": 2, "round_trip_ms": 0.3},
        "delayed": {"ms": [140.0], "requests": 2, "round_trip_ms": 52.0}},
        "demo-run.json": {"plugins": 5, "windowed": {"s": [1.2], "maxrss_kib": [34000]},
                          "unattended": {"s": [0.12], "maxrss_kib": [22000]}}}
    for name, ours, peer in (("unzip", 0.01, 0.03), ("unzip-random", 0.01, 0.03), ("download", 0.02, 0.025),
                             ("install", 0.03, 0.3), ("install-small", 0.05, 1.8),
                             # The Windows form under Wine first, the Linux form second.
                             ("win-start", 0.03, 0.005), ("win-unzip", 0.05, 0.01), ("win-download", 0.2, 0.02),
                             ("win-install", 0.04, 0.03)):
        files[name + ".json"] = {"results": [{"median": ours}, {"median": peer}]}
    for name, content in files.items():
        with open(os.path.join(folder, name), "w") as f:
            json.dump(content, f)
    with open(os.path.join(folder, "peak.txt"), "w") as f:
        f.write("0.50 20480\n")


def report(folder, check="--no-check"):
    """The exit status, the rows of both tables as lists of cells, the first of them the
    table's name (LINUX, then WINDOWS), and the whole answer."""
    answer = subprocess.run([sys.executable, REPORT, check, folder] + DATA, capture_output=True, text=True)
    rows = []
    tables = iter((LINUX, WINDOWS))
    table = None
    for line in answer.stdout.splitlines():
        if line.startswith("---"):
            table = next(tables)
        elif not line.strip() or line.startswith(("CRC_Ex::FileCrc: ", "(smoke")) or line.endswith("failed"):
            table = None
        elif table:
            rows.append([table] + re.split(r"\s{2,}", line.strip()))
    return answer.returncode, rows, answer


CRC = "CRC_Ex::FileCrc, cached file"
MANIFEST = "ParseManifest + FileNeedsUpdate"
WINDOW = "time to the window"
DEMO_UNATTENDED = "install run, unattended (/quiet)"
DEMO_WINDOWED = "install run, windowed (the demo's hand)"
LINUX = "linux"
WINDOWS = "windows"
WINDOWS_ROWS = [(WINDOWS, "process start and end", "the driver, no work"), (WINDOWS, CRC, "32 MiB random"),
                (WINDOWS, "CDVZipImp::Unzip, one .acm", "4 MiB text"), (WINDOWS, "CHttpDownload::Download", "16 MiB"),
                (WINDOWS, "install run, end to end", "8 files, 4 MiB")]


class FailedRows(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="halvex-report-")
        self.results = self.folder.name
        write_results(self.results)
        status, self.measured, answer = report(self.results, "--check")
        self.assertEqual(0, status, answer.stdout + answer.stderr)

    def tearDown(self):
        self.folder.cleanup()

    def test_a_failed_measurement_fails_its_rows_only(self):
        # What breaks, the reason shown, the rows that say "failed: REASON" (operation,
        # data) and the operations whose measured rows they replace.
        cases = [
            ("a reason recorded by the script", "unzip.failed", "bench.sh: line 1: unzip: command not found\n",
             "failed: bench.sh: line 1: unzip: command not found",
             [(LINUX, "CDVZipImp::Unzip, one .acm", "4 MiB text")],
             [(LINUX, "CDVZipImp::Unzip, one .acm", "4 MiB text")]),
            ("a result that was never written", "window.json", None, "failed: no result (FileNotFoundError",
             [(LINUX, WINDOW, "nginx"), (LINUX, WINDOW, "delayed")],
             [(LINUX, WINDOW, "2 plug-ins, nginx"), (LINUX, WINDOW, "2 plug-ins, every answer 50 ms late")]),
            ("the demo's runs", "demo-run.failed", "the runs installed different plug-ins\n",
             "failed: the runs installed different plug-ins",
             [(LINUX, DEMO_UNATTENDED, "the demo's plug-ins"), (LINUX, DEMO_WINDOWED, "the demo's plug-ins")],
             [(LINUX, DEMO_UNATTENDED, "the demo's 5 plug-ins"), (LINUX, DEMO_WINDOWED, "the demo's 5 plug-ins")]),
            ("a result cut short", "install-small.json", '{"results": [', "failed: no result (JSONDecodeError",
             [(LINUX, "install run, end to end", "50 files of 4 KiB")],
             [(LINUX, "install run, end to end", "50 files of 4 KiB")]),
            # The Windows form's CRC is compared with the Linux form's: it fails with it.
            ("the engine benchmarks", "engine.failed", "halvex-bench-engine: killed\n",
             "failed: halvex-bench-engine: killed",
             [(LINUX, CRC, "32 MiB random")] * 2 + [(LINUX, MANIFEST, "current tasks"), (WINDOWS, CRC, "32 MiB random")],
             [(LINUX, CRC, "32 MiB random"), (LINUX, MANIFEST, "100 current tasks"),
              (LINUX, MANIFEST, "300 current tasks"), (WINDOWS, CRC, "32 MiB random")]),
            ("no Windows form to run", "win-build.failed", "Wine did not start: wine32 (wine32:i386) is needed\n",
             "failed: Wine did not start: wine32 (wine32:i386) is needed", WINDOWS_ROWS, WINDOWS_ROWS),
            ("one Windows row", "win-download.failed", "wine: could not load kernel32.dll\n",
             "failed: wine: could not load kernel32.dll", [(WINDOWS, "CHttpDownload::Download", "16 MiB")],
             [(WINDOWS, "CHttpDownload::Download", "16 MiB")]),
        ]
        for what, name, content, reason, failed_rows, replaced in cases:
            with self.subTest(what):
                write_results(self.results)
                for stale in os.listdir(self.results):
                    if stale.endswith(".failed"):
                        os.remove(os.path.join(self.results, stale))
                path = os.path.join(self.results, name)
                if content is None:
                    os.remove(path)
                else:
                    with open(path, "w") as f:
                        f.write(content)
                kept = [row for row in self.measured if tuple(row[:3]) not in replaced]
                for check in ("--check", "--no-check"):
                    status, rows, answer = report(self.results, check)
                    self.assertEqual(1, status, answer.stdout + answer.stderr)
                    self.assertEqual("", answer.stderr)
                    failed = [row for row in rows if row[3].startswith("failed: ")]
                    self.assertEqual(failed_rows, [tuple(row[:3]) for row in failed], answer.stdout)
                    for row in failed:
                        self.assertTrue(row[3].startswith(reason), row)
                        if check == "--check":
                            self.assertEqual("MISSED", row[-1], row)
                    # Every other row keeps its figures, cell for cell but the last of a
                    # check ("ok"), which the measured table has too.
                    self.assertEqual([row[:7] for row in kept],
                                     [row[:7] for row in rows if not row[3].startswith("failed: ")], answer.stdout)
                    self.assertIn(f"{len(failed_rows)} rows failed" if len(failed_rows) > 1 else "1 row failed",
                                  answer.stdout)

    def test_the_windows_install_run_is_held_to_its_target(self):
        # The Windows form's install run against the Linux form's: 1.5x is met, more is not.
        for windows, met in ((0.045, True), (0.046, False)):
            with self.subTest(windows=windows):
                with open(os.path.join(self.results, "win-install.json"), "w") as f:
                    json.dump({"results": [{"median": windows}, {"median": 0.03}]}, f)
                status, rows, answer = report(self.results, "--check")
                install = [row for row in rows if row[0] == WINDOWS and row[1] == "install run, end to end"]
                self.assertEqual(1, len(install), answer.stdout)
                self.assertEqual(f"{windows / 0.03:.2f}x time", install[0][5])
                self.assertEqual(("ok" if met else "MISSED", 0 if met else 1), (install[0][-1], status), answer.stdout)
                self.assertEqual(0, report(self.results, "--no-check")[0])

    def test_without_the_manifest_figures_no_growth_data(self):
        with open(os.path.join(self.results, "engine.failed"), "w") as f:
            f.write("halvex-bench-engine: killed\n")
        report(self.results)
        with open(os.path.join(self.results, "growth.dat")) as f:
            self.assertEqual([], [line for line in f if not line.startswith("#")])


if __name__ == "__main__":
    unittest.main()
