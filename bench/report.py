#!/usr/bin/env python3
"""Prints the benchmark table from the results of one run of scripts/bench.sh.

  report.py --check|--no-check RESULTS CRC_DATA UNZIP_DATA DOWNLOAD_DATA INSTALL_DATA
            SMALL_INSTALL_DATA PEAK_DATA

RESULTS holds engine.json (Google Benchmark, every repetition and its aggregates, in
random order: crc/ours, crc/versus-read, crc/peer and one manifest/TASKS per manifest
size), unzip.json, unzip-random.json, download.json,
install.json and install-small.json (hyperfine, ours first, the peer second),
window.json (bench/window_bench.py), demo-run.json (bench/demo_run_bench.py) and peak.txt
(one "seconds kilobytes" line per run of /usr/bin/time). A measurement that failed left
STEP.failed (engine, unzip, unzip-random, download, install, install-small, window,
demo-run, peak) with its reason instead: its rows say "failed: REASON", as do the rows of a
result that is missing or unreadable, and the exit status is 1. A second table shows the
Windows form under Wine beside the Linux form:
win-engine.json (Google Benchmark under Wine: crc/ours), win-start.json, win-unzip.json,
win-download.json and win-install.json (hyperfine, the Windows form first, the Linux form
second); win-build.failed stands for all of them when there was no Windows form to run.
Writes RESULTS/growth.dat (tasks, microseconds per task) and RESULTS/small.dat (the
small-files install run: ours, the script's, the limit, in seconds) for the chart. With
--check the exit status is 1 also when a figure misses its target.
"""
import json
import os
import statistics
import sys

MiB = 1 << 20
PEAK_LIMIT_KIB = 64 * 1024
SMALL_LIMIT = 1.5  # the small-files install run against the script
SMALL_LIMIT_S = 2.0
GROWTH_LIMIT = 1.3  # time per task at one size against the next smaller size
WINDOW_SLACK_MS = 150
WINDOWS_INSTALL_LIMIT = 1.5  # the Windows form's install run under Wine against the Linux form's


class NoResult(Exception):
    """A measurement left no usable result."""


def load(results, name):
    with open(os.path.join(results, name)) as f:
        return json.load(f)


def gbench_median(engine, name):
    for entry in engine["benchmarks"]:
        if entry.get("run_name") == name and entry.get("aggregate_name") == "median":
            if entry.get("error_occurred"):
                raise NoResult(f"{name}: {entry.get('error_message')}")
            return entry
    # A single repetition reports no aggregates: the one run is the median.
    for entry in engine["benchmarks"]:
        if entry.get("run_name") == name and entry.get("run_type") == "iteration":
            if entry.get("error_occurred"):
                raise NoResult(f"{name}: {entry.get('error_message')}")
            return entry
    raise NoResult(f"{name}: no result")


def gbench_runs(engine, name, field):
    """The figure of every repetition."""
    return [e[field] for e in engine["benchmarks"]
            if e.get("run_name") == name and e.get("run_type") == "iteration" and not e.get("error_occurred")]


def manifest_sizes(engine):
    names = {e["run_name"] for e in engine["benchmarks"] if e.get("run_name", "").startswith("manifest/")}
    return sorted(int(n.split("/")[1]) for n in names)


def hyperfine_medians(results, name):
    runs = load(results, name)["results"]
    return [run["median"] for run in runs]


def why_failed(results, step):
    """The reason scripts/bench.sh wrote for a failed measurement, or None."""
    try:
        with open(os.path.join(results, step + ".failed"), errors="replace") as f:
            return f.read().strip() or "no reason given"
    except FileNotFoundError:
        return None


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def crc_rows(results, crc_data, summary):
    engine = load(results, "engine.json")
    rows = []
    # Against the read loop: the two took turns in every repetition; the ratio is the
    # median of the repetitions' ratios, with their range.
    versus = gbench_median(engine, "crc/versus-read/real_time")
    readers = int(versus.get("readers", 1))
    ratios = sorted(gbench_runs(engine, "crc/versus-read/real_time", "ratio")) or [versus["ratio"]]
    ratio, low, high = statistics.median(ratios), ratios[0], ratios[-1]
    label = f"read loop, {readers} reader{'s' if readers > 1 else ''}"
    rows.append(("CRC_Ex::FileCrc, cached file", crc_data, f"{versus['ours_bytes_per_second'] / 1e9:.2f} GB/s",
                 f"{versus['read_bytes_per_second'] / 1e9:.2f} GB/s ({label})", f"{ratio:.2f}x ({low:.2f}-{high:.2f})",
                 ">= 0.9x", "", ratio >= 0.9))
    summary.append(f"{ratio:.2f}x the {label} (range {low:.2f}-{high:.2f} over {len(ratios)} repetitions, "
                   "target >= 0.9x)")
    # Against zlib's crc32 in memory: medians, and the range of the repetitions.
    ours_runs = gbench_runs(engine, "crc/ours/real_time", "bytes_per_second")
    peer_runs = gbench_runs(engine, "crc/peer/real_time", "bytes_per_second")
    ours = gbench_median(engine, "crc/ours/real_time")["bytes_per_second"]
    peer = gbench_median(engine, "crc/peer/real_time")["bytes_per_second"]
    low, high = (min(ours_runs) / max(peer_runs), max(ours_runs) / min(peer_runs)) if ours_runs and peer_runs \
        else (ours / peer, ours / peer)
    rows.append(("CRC_Ex::FileCrc, cached file", crc_data, f"{ours / 1e9:.2f} GB/s",
                 f"{peer / 1e9:.2f} GB/s (zlib crc32)", f"{ours / peer:.2f}x faster ({low:.1f}-{high:.1f})",
                 ">= 3x", "", ours / peer >= 3.0))
    summary.append(f"{ours / peer:.2f}x zlib's crc32 (range {low:.1f}-{high:.1f}, target >= 3x)")
    return rows


def manifest_rows(results, growth):
    """How the manifest's cost grows: the time per task should stay flat."""
    engine = load(results, "engine.json")
    rows = []
    previous = None
    for tasks in manifest_sizes(engine):
        rate = gbench_median(engine, f"manifest/{tasks}/real_time")["tasks_per_second"]
        per_task_us = 1e6 / rate
        growth.append((tasks, per_task_us))
        if previous is None:
            rows.append(("ParseManifest + FileNeedsUpdate", f"{tasks:,} current tasks", f"{per_task_us:.1f} us/task",
                         f"{rate:,.0f} tasks/s", "-", "-", "", True))
        else:
            ratio = per_task_us / previous
            rows.append(("ParseManifest + FileNeedsUpdate", f"{tasks:,} current tasks", f"{per_task_us:.1f} us/task",
                         f"{rate:,.0f} tasks/s", f"{ratio:.2f}x per task", f"<= {GROWTH_LIMIT}x", "",
                         ratio <= GROWTH_LIMIT))
        previous = per_task_us
    if not rows:
        raise NoResult("no manifest sizes measured")
    return rows


def against_peer_row(results, name, operation, data, peer_name, limit, limit_s=None):
    """A row timed by hyperfine beside its peer: ours first, the peer second; no limit,
    no target."""
    ours, peer = hyperfine_medians(results, name + ".json")
    ratio = ours / peer
    if limit is None:
        return [(operation, data, seconds(ours), f"{seconds(peer)} ({peer_name})", f"{ratio:.2f}x time", "-", "", True)]
    target = f"<= {limit}x" + (f", <= {seconds(limit_s)}" if limit_s else "")
    met = ratio <= limit and (limit_s is None or ours <= limit_s)
    return [(operation, data, seconds(ours), f"{seconds(peer)} ({peer_name})", f"{ratio:.2f}x time", target, "", met)]


def windows_crc_rows(results, crc_data):
    """FileCrc of the Windows form under Wine against the Linux form's, same file."""
    win = gbench_median(load(results, "win-engine.json"), "crc/ours/real_time")["bytes_per_second"]
    linux = gbench_median(load(results, "engine.json"), "crc/ours/real_time")["bytes_per_second"]
    return [("CRC_Ex::FileCrc, cached file", crc_data, f"{win / 1e9:.2f} GB/s", f"{linux / 1e9:.2f} GB/s (Linux form)",
             f"{linux / win:.2f}x time", "-", "", True)]


def window_rows(results):
    """Time to the window: the manifest round trips, made one after another, plus the slack."""
    window = load(results, "window.json")
    rows = []
    for label, what in (("nginx", "nginx"), ("delayed", f"every answer {window['delay_ms']:.0f} ms late")):
        run = window[label]
        ms = statistics.median(run["ms"])
        limit = run["requests"] * run["round_trip_ms"] + WINDOW_SLACK_MS
        rows.append(("time to the window", f"{window['plugins']} plug-ins, {what}", f"{ms:.0f} ms",
                     f"{run['requests']} x {run['round_trip_ms']:.1f} ms round trips", f"{ms / limit:.2f}x limit",
                     f"<= {limit:.0f} ms", "", ms <= limit))
    return rows


DEMO_UNATTENDED = "install run, unattended (/quiet)"
DEMO_WINDOWED = "install run, windowed (the demo's hand)"


def demo_run_rows(results):
    """The demo's plug-ins without a window beside the windowed run: time and peak RSS."""
    demo = load(results, "demo-run.json")
    windowed, unattended = demo["windowed"], demo["unattended"]
    windowed_s, unattended_s = statistics.median(windowed["s"]), statistics.median(unattended["s"])
    data = f"the demo's {demo['plugins']} plug-ins"
    return [(DEMO_UNATTENDED, data, seconds(unattended_s), f"{seconds(windowed_s)} (windowed)",
             f"{unattended_s / windowed_s:.2f}x time", "-", f"{max(unattended['maxrss_kib']) / 1024:.1f} MiB", True),
            (DEMO_WINDOWED, data, seconds(windowed_s), "-", "-", "-", f"{max(windowed['maxrss_kib']) / 1024:.1f} MiB",
             True)]


def peak_rows(results, peak_data):
    with open(os.path.join(results, "peak.txt")) as f:
        peaks = [line.split() for line in f if line.strip()]
    if not peaks:
        raise NoResult("no run measured")
    times = [float(t) for t, _ in peaks]
    peak_kib = max(int(kib) for _, kib in peaks)
    return [("peak memory of an install run", peak_data, seconds(statistics.median(times)), "-", "-",
             "< 64 MiB", f"{peak_kib / 1024:.1f} MiB", peak_kib < PEAK_LIMIT_KIB)]


def measured(results, step, labels, make, also=()):
    """The rows of one measurement, or one row per label saying why it failed: the reason
    scripts/bench.sh recorded, else what is wrong with its result. The rows fail as well
    when a step they depend on (`also`) failed, with that step's reason."""
    why = why_failed(results, step)
    for other in also:
        why = why or why_failed(results, other)
    if why is None:
        try:
            return make()
        except (OSError, ValueError, KeyError, IndexError, TypeError, ZeroDivisionError, NoResult) as error:
            why = f"no result ({type(error).__name__}: {error})" if not isinstance(error, NoResult) else str(error)
    why = " ".join(why.split())
    return [(operation, data, f"failed: {why}", "-", "-", "-", "", False) for operation, data in labels]


def print_table(header, rows, failed, check):
    table = [header] + [row[:7] + (("ok" if row[7] else "MISSED") if check and (row[5] != "-" or row in failed)
                                   else "",)
                        for row in rows]
    widths = [max(len(str(row[i])) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * width for width in widths).rstrip())


def main(argv):
    if len(argv) != 9 or argv[1] not in ("--check", "--no-check"):
        sys.stderr.write(__doc__)
        return 2
    check = argv[1] == "--check"
    results = argv[2]
    crc_data, unzip_data, download_data, install_data, small_data, peak_data = argv[3:9]
    summary = []
    growth = []
    rows = []  # operation, data, ours, peer, ratio, target, peak, met
    crc = "CRC_Ex::FileCrc, cached file"
    rows += measured(results, "engine", [(crc, crc_data), (crc, crc_data)],
                     lambda: crc_rows(results, crc_data, summary))
    for name, operation, data, peer_name, limit, limit_s in (
            ("unzip", "CDVZipImp::Unzip, one .acm", unzip_data + " text", "unzip -o", 0.5, None),
            ("unzip-random", "CDVZipImp::Unzip, one .acm", unzip_data + " random", "unzip -o", 0.5, None),
            ("download", "CHttpDownload::Download", download_data, "curl -o", 1.05, None),
            ("install", "install run, end to end", install_data, "script", 1.0, None)):
        rows += measured(results, name, [(operation, data)],
                         lambda: against_peer_row(results, name, operation, data, peer_name, limit, limit_s))
    rows += measured(results, "engine", [("ParseManifest + FileNeedsUpdate", "current tasks")],
                     lambda: manifest_rows(results, growth))
    # Every file still rests 10 ms after its unpack, but the rests overlap the unpacking
    # of the next files.
    small = ("install run, end to end", small_data)
    rows += measured(results, "install-small", [small],
                     lambda: against_peer_row(results, "install-small", *small, "script", SMALL_LIMIT, SMALL_LIMIT_S))
    rows += measured(results, "window", [("time to the window", "nginx"), ("time to the window", "delayed")],
                     lambda: window_rows(results))
    demo = "the demo's plug-ins"
    rows += measured(results, "demo-run", [(DEMO_UNATTENDED, demo), (DEMO_WINDOWED, demo)],
                     lambda: demo_run_rows(results))
    rows += measured(results, "peak", [("peak memory of an install run", peak_data)],
                     lambda: peak_rows(results, peak_data))

    # The Windows form under Wine, each figure beside the Linux form's on the same data.
    start = ("process start and end", "the driver, no work")
    win_rows = measured(results, "win-start", [start],
                        lambda: against_peer_row(results, "win-start", *start, "Linux form", None), ["win-build"])
    win_rows += measured(results, "win-engine", [(crc, crc_data)], lambda: windows_crc_rows(results, crc_data),
                         ["win-build", "engine"])
    for name, operation, data, limit in (
            ("win-unzip", "CDVZipImp::Unzip, one .acm", unzip_data + " text", None),
            ("win-download", "CHttpDownload::Download", download_data, None),
            ("win-install", "install run, end to end", install_data, WINDOWS_INSTALL_LIMIT)):
        win_rows += measured(results, name, [(operation, data)],
                             lambda: against_peer_row(results, name, operation, data, "Linux form", limit),
                             ["win-build"])

    with open(os.path.join(results, "growth.dat"), "w") as f:
        f.write("# tasks  microseconds_per_task\n")
        for tasks, per_task_us in growth:
            f.write(f"{tasks} {per_task_us:.3f}\n")
    with open(os.path.join(results, "small.dat"), "w") as f:
        f.write("# label  seconds\n")
        if why_failed(results, "install-small") is None:
            try:
                ours, peer = hyperfine_medians(results, "install-small.json")
                f.write(f'"engine" {ours:.4f}\n"script" {peer:.4f}\n"limit" {SMALL_LIMIT_S:.4f}\n')
            except (OSError, ValueError, KeyError):
                pass

    failed = [row for row in rows + win_rows if row[2].startswith("failed: ")]
    header = ("operation", "data", "ours (median)", "peer (median)", "ratio", "target", "peak RSS",
              "met" if check else "")
    print_table(header, rows, failed, check)
    if summary:
        print("CRC_Ex::FileCrc: " + "; ".join(summary))
    print()
    print("The Windows form under Wine, beside the Linux form (ratio: Windows / Linux):")
    print_table(("operation", "data", "Windows (median)", "Linux (median)", "ratio", "target", "",
                 "met" if check else ""), win_rows, failed, check)
    rows += win_rows
    if failed:
        print(f"{len(failed)} row{'s' if len(failed) > 1 else ''} failed")
        return 1
    if not check:
        print("(smoke run: small data, targets not checked)")
        return 0
    return 0 if all(row[7] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
