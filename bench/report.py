#!/usr/bin/env python3
"""Prints the benchmark table from the results of one run of scripts/bench.sh.

  report.py --check|--no-check RESULTS CRC_DATA UNZIP_DATA DOWNLOAD_DATA MANIFEST_DATA
            INSTALL_DATA PEAK_DATA

RESULTS holds engine.json (Google Benchmark), unzip.json, download.json, install.json
(hyperfine, ours first, the peer second) and peak.txt (one "seconds kilobytes" line per
run of /usr/bin/time). With --check the exit status is 1 when a figure misses its target.
"""
import json
import os
import statistics
import sys

MiB = 1 << 20
PEAK_LIMIT_KIB = 64 * 1024


def load(results, name):
    with open(os.path.join(results, name)) as f:
        return json.load(f)


def gbench_median(engine, name):
    for entry in engine["benchmarks"]:
        if entry.get("run_name") == name and entry.get("aggregate_name") == "median":
            if entry.get("error_occurred"):
                raise SystemExit(f"{name}: {entry.get('error_message')}")
            return entry
    # A single repetition reports no aggregates: the one run is the median.
    for entry in engine["benchmarks"]:
        if entry.get("run_name") == name and entry.get("run_type") == "iteration":
            if entry.get("error_occurred"):
                raise SystemExit(f"{name}: {entry.get('error_message')}")
            return entry
    raise SystemExit(f"{name}: no result")


def hyperfine_medians(results, name):
    runs = load(results, name)["results"]
    return runs[0]["median"], runs[1]["median"]


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def main(argv):
    if len(argv) != 9 or argv[1] not in ("--check", "--no-check"):
        sys.stderr.write(__doc__)
        return 2
    check = argv[1] == "--check"
    results = argv[2]
    crc_data, unzip_data, download_data, manifest_data, install_data, peak_data = argv[3:9]
    rows = []  # operation, data, ours, peer, ratio, target, peak, met

    engine = load(results, "engine.json")
    ours = gbench_median(engine, "crc/ours/real_time")["bytes_per_second"]
    peer = gbench_median(engine, "crc/peer/real_time")["bytes_per_second"]
    ratio = ours / peer
    rows.append(("CRC_Ex::FileCrc, cached file", crc_data, f"{ours / 1e9:.2f} GB/s",
                 f"{peer / 1e9:.2f} GB/s (zlib crc32)", f"{ratio:.2f}x faster", ">= 2x", "", ratio >= 2.0))

    for name, operation, data, peer_name, limit in (
            ("unzip", "CDVZipImp::Unzip, one .acm", unzip_data, "unzip -o", 0.8),
            ("download", "CHttpDownload::Download", download_data, "curl -o", 1.05),
            ("install", "install run, end to end", install_data, "script", 1.0)):
        ours, peer = hyperfine_medians(results, name + ".json")
        ratio = ours / peer
        rows.append((operation, data, seconds(ours), f"{seconds(peer)} ({peer_name})", f"{ratio:.2f}x time",
                     f"<= {limit}x", "", ratio <= limit))

    manifest = gbench_median(engine, "manifest/ours/real_time")
    rows.append(("ParseManifest + FileNeedsUpdate", manifest_data,
                 f"{manifest['tasks_per_second']:,.0f} tasks/s", "-", "-", "-", "", True))

    peaks = [line.split() for line in open(os.path.join(results, "peak.txt")) if line.strip()]
    times = [float(t) for t, _ in peaks]
    peak_kib = max(int(kib) for _, kib in peaks)
    rows.append(("peak memory of an install run", peak_data, seconds(statistics.median(times)), "-", "-",
                 "< 64 MiB", f"{peak_kib / 1024:.1f} MiB", peak_kib < PEAK_LIMIT_KIB))

    header = ("operation", "data", "ours (median)", "peer (median)", "ratio", "target", "peak RSS",
              "met" if check else "")
    table = [header] + [row[:7] + (("ok" if row[7] else "MISSED") if check and row[5] != "-" else "",)
                        for row in rows]
    widths = [max(len(str(row[i])) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * width for width in widths).rstrip())
    if not check:
        print("(smoke run: small data, targets not checked)")
        return 0
    return 0 if all(row[7] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
