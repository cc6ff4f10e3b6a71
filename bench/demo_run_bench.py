#!/usr/bin/env python3
"""An install run of the demo's plug-ins, with the window and without one ("/quiet"): the
time from the program's start until it has ended, and its peak resident size (the
maximum resident set of the process, from wait4). Every run starts on a fresh pretend
machine, so every plug-in is installed; the packages are the demo's (demo/make_packages.sh),
served by nginx on 127.0.0.1; the windowed runs are under Xvfb.

  demo_run_bench.py RUNS --program halvexupdate --pack halvex-pack --source REPOSITORY
                    [--machine halvex-test-machine]

The windowed run is the demo's: the hand (xdotool) ticks every row, presses start, takes
the proposed install root, waits for the run's end in the run log and closes the window,
so its time includes the hand's waits. The unattended run is "/quiet /plugins *" with the
same proposed root. Both must install the same plug-ins. Writes a JSON object to standard
output: {"plugins": N, "windowed": {"s": [...], "maxrss_kib": [...]}, "unattended": {...}}.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import halvex_e2e as e2e  # noqa: E402


def start(program, args, cwd, env, stderr):
    return subprocess.Popen([program] + args, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=stderr)


def reap(process, started):
    """Waits for the end: (seconds since `started`, peak resident KiB, exit status)."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - started, usage.ru_maxrss, process.returncode


def windowed(display, program, base, app, machine, work, keys, stderr):
    started = time.monotonic()
    process = start(program, [base, "zh_CN/a/b", work, ""], app, machine.env, stderr)
    try:
        log = os.path.join(work, "log", "halvexupdate.log")
        window = display.wait_main_window(60)
        display.click(window, *e2e.main_select_all(window))
        display.click(window, *e2e.main_start_button(window))
        dialog = display.wait_other(what="the install path dialog")
        display.click(dialog, *dialog.point(*e2e.SETUP_PATH_OK))
        e2e.wait_for(lambda: all(e2e.log_has(e2e.read_log(log, settle=0), "the activex(%s) update" % k) for k in keys),
                     180, "the run to end")
        display.wait_no_other(60, "the progress dialog to close")
        window = display.wait_main_window()
        display.click(window, *e2e.main_close_button(window))
    except BaseException:
        process.kill()
        raise
    return reap(process, started)


def unattended(program, base, app, machine, work, stderr):
    started = time.monotonic()
    process = start(program, ["/quiet", "/plugins", "*", base, "zh_CN/a/b", work, ""], app, machine.env, stderr)
    return reap(process, started)


def installed(work):
    return sorted(set(re.findall(r"the activex\((\w+)\) update success",
                                 "\n".join(e2e.read_log(os.path.join(work, "log", "halvexupdate.log"))))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runs", type=int)
    for name in ("program", "pack", "source"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--machine", help="halvex-test-machine: the runs get a private machine")
    args = parser.parse_args()
    for name in ("program", "pack", "source"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    e2e.private_machine(args.machine)

    root = e2e.temp_folder("bench-demo-run")
    display = e2e.Display().start()
    nginx = None
    try:
        server = os.path.join(root, "server")
        subprocess.run([os.path.join(args.source, "demo", "make_packages.sh"), server],
                       env=dict(os.environ, HALVEX_PACK=args.pack), check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(server, "action.xml"), encoding="utf-8") as f:
            keys = sorted(set(re.findall(r"<abbreviations>(\w+)</abbreviations>", f.read())))
        nginx = e2e.Nginx(os.path.join(root, "nginx"), os.path.join(server, "packages")).start()
        result = {"plugins": len(keys)}
        for label in ("windowed", "unattended"):
            runs = {"s": [], "maxrss_kib": []}
            for run in range(args.runs):
                folder = os.path.join(root, "%s-%d" % (label, run))
                machine = e2e.Machine(os.path.join(folder, "machine"), display, os.path.join(server, "trusted-keys"),
                                      args.source)
                work = os.path.join(folder, "work")
                with open(os.path.join(folder, "program.stderr"), "wb") as stderr:
                    if label == "windowed":
                        seconds, kib, code = windowed(display, args.program, nginx.base, server, machine, work, keys,
                                                      stderr)
                    else:
                        seconds, kib, code = unattended(args.program, nginx.base, server, machine, work, stderr)
                if code != 0:
                    raise SystemExit("%s run ended with %d: %s" % (label, code, e2e.read_text(stderr.name)[-500:]))
                if run == 0:
                    runs["installed"] = installed(work)
                runs["s"].append(seconds)
                runs["maxrss_kib"].append(kib)
            result[label] = runs
        if result["windowed"]["installed"] != result["unattended"]["installed"]:
            raise SystemExit("the runs installed different plug-ins: %r and %r"
                             % (result["windowed"]["installed"], result["unattended"]["installed"]))
        json.dump(result, sys.stdout, indent=1)
        sys.stdout.write("\n")
    finally:
        if nginx:
            nginx.stop()
        display.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
