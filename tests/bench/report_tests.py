#!/usr/bin/env python3
"""The benchmark table of bench/report.py when a measurement failed: the failed rows say
why, every other row keeps its figures, and the exit status is 1."""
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
    files = {"engine.json": engine, "window.json": {
        "plugins": 2, "delay_ms": 50,
        "nginx": {"ms": [30.0], "requests": 2, "round_trip_ms": 0.3},
        "delayed": {"ms": [140.0], "requests": 2, "round_trip_ms": 52.0}},
        "demo-run.json": {"plugins": 5, "windowed": {"s": [1.2], "maxrss_kib": [34000]},
                          "unattended": {"s": [0.12], "maxrss_kib": [22000]}}}
    for name, ours, peer in (("unzip", 0.01, 0.03), ("unzip-random", 0.01, 0.03), ("download", 0.02, 0.025),
                             ("install", 0.03, 0.3), ("install-small", 0.05, 1.8)):
        files[name + ".json"] = {"results": [{"median": ours}, {"median": peer}]}
    for name, content in files.items():
        with open(os.path.join(folder, name), "w") as f:
            json.dump(content, f)
    with open(os.path.join(folder, "peak.txt"), "w") as f:
        f.write("0.50 20480\n")


def report(folder, check="--no-check"):
    """The exit status, the table's rows as lists of cells, and the whole answer."""
    answer = subprocess.run([sys.executable, REPORT, check, folder] + DATA, capture_output=True, text=True)
    lines = answer.stdout.splitlines()
    end = next((i for i, line in enumerate(lines) if line.startswith("CRC_Ex::FileCrc: ") or line.endswith("failed")
                or line.startswith("(smoke")), len(lines))
    rows = [re.split(r"\s{2,}", line.strip()) for line in lines[2:end]]
    return answer.returncode, rows, answer


CRC = "CRC_Ex::FileCrc, cached file"
MANIFEST = "ParseManifest + FileNeedsUpdate"
WINDOW = "time to the window"
DEMO_UNATTENDED = "install run, unattended (/quiet)"
DEMO_WINDOWED = "install run, windowed (the demo's hand)"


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
             [("CDVZipImp::Unzip, one .acm", "4 MiB text")], [("CDVZipImp::Unzip, one .acm", "4 MiB text")]),
            ("a result that was never written", "window.json", None, "failed: no result (FileNotFoundError",
             [(WINDOW, "nginx"), (WINDOW, "delayed")],
             [(WINDOW, "2 plug-ins, nginx"), (WINDOW, "2 plug-ins, every answer 50 ms late")]),
            ("the demo's runs", "demo-run.failed", "the runs installed different plug-ins\n",
             "failed: the runs installed different plug-ins",
             [(DEMO_UNATTENDED, "the demo's plug-ins"), (DEMO_WINDOWED, "the demo's plug-ins")],
             [(DEMO_UNATTENDED, "the demo's 5 plug-ins"), (DEMO_WINDOWED, "the demo's 5 plug-ins")]),
            ("a result cut short", "install-small.json", '{"results": [', "failed: no result (JSONDecodeError",
             [("install run, end to end", "50 files of 4 KiB")], [("install run, end to end", "50 files of 4 KiB")]),
            ("the engine benchmarks", "engine.failed", "halvex-bench-engine: killed\n",
             "failed: halvex-bench-engine: killed", [(CRC, "32 MiB random")] * 2 + [(MANIFEST, "current tasks")],
             [(CRC, "32 MiB random"), (MANIFEST, "100 current tasks"), (MANIFEST, "300 current tasks")]),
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
                kept = [row for row in self.measured if tuple(row[:2]) not in replaced]
                for check in ("--check", "--no-check"):
                    status, rows, answer = report(self.results, check)
                    self.assertEqual(1, status, answer.stdout + answer.stderr)
                    self.assertEqual("", answer.stderr)
                    failed = [row for row in rows if row[2].startswith("failed: ")]
                    self.assertEqual(failed_rows, [tuple(row[:2]) for row in failed], answer.stdout)
                    for row in failed:
                        self.assertTrue(row[2].startswith(reason), row)
                        if check == "--check":
                            self.assertEqual("MISSED", row[-1], row)
                    # Every other row keeps its figures, cell for cell but the last of a
                    # check ("ok"), which the measured table has too.
                    self.assertEqual([row[:6] for row in kept],
                                     [row[:6] for row in rows if not row[2].startswith("failed: ")], answer.stdout)
                    self.assertIn(f"{len(failed_rows)} rows failed" if len(failed_rows) > 1 else "1 row failed",
                                  answer.stdout)

    def test_without_the_manifest_figures_no_growth_data(self):
        with open(os.path.join(self.results, "engine.failed"), "w") as f:
            f.write("halvex-bench-engine: killed\n")
        report(self.results)
        with open(os.path.join(self.results, "growth.dat")) as f:
            self.assertEqual([], [line for line in f if not line.startswith("#")])


if __name__ == "__main__":
    unittest.main()
