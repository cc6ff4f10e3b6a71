#!/usr/bin/env python3
"""Time to the window: from the program's start until its main window is mapped, with
PLUGINS plug-ins whose manifests the rows fetch at start, under Xvfb, once against nginx on
127.0.0.1 and once against a server that delays every answer by DELAY_MS.

  window_bench.py RUNS PLUGINS DELAY_MS --program halvexupdate --pack halvex-pack
                  --seed halvex-e2e-seed --window halvex-bench-window --source REPOSITORY
                  [--machine halvex-test-machine]

Writes a JSON object to standard output (with --machine the script runs again in a private
machine whose /tmp is its own, where no path of the caller's /tmp could be written): for
each server ("nginx", "delayed"), the times of the runs in ms, the requests the program
made before its window appeared (counted by the server), and the time of one such request
from a plain client (the round trip).

The pieces of the end-to-end tests (tests/e2e/halvex_e2e.py) make the packages, the X
server, nginx and the pretend machine.
"""
import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import halvex_e2e as e2e  # noqa: E402

SETUP_PATH = "C:\\Program Files\\RUDorezod"


class DelayedServer:
    """The package folder under /plugins/, every answer DELAY seconds late."""

    def __init__(self, packages, delay):
        self.requests = 0
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=packages, **kwargs)

            def translate_path(self, path):
                return super().translate_path(path[len("/plugins"):] if path.startswith("/plugins/") else "/-")

            def do_GET(self):
                outer.requests += 1
                time.sleep(delay)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def base(self):
        return "http://127.0.0.1:%d/plugins" % self.server.server_address[1]

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def nginx_requests(nginx):
    try:
        with open(os.path.join(nginx.folder, "access.log")) as f:
            return sum(1 for _ in f)
    except OSError:
        return 0


def round_trip(url, times=20):
    """The median time of one GET of `url` by a plain client, in ms."""
    spans = []
    for _ in range(times):
        started = time.monotonic()
        with urllib.request.urlopen(url) as answer:
            answer.read()
        spans.append((time.monotonic() - started) * 1000)
    return statistics.median(spans)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runs", type=int)
    parser.add_argument("plugins", type=int)
    parser.add_argument("delay_ms", type=float)
    for name in ("program", "pack", "seed", "window", "source"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--machine", help="halvex-test-machine: the runs get a private machine")
    args = parser.parse_args()
    for name in ("program", "pack", "seed", "window", "source"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    e2e.private_machine(args.machine)

    root = e2e.temp_folder("bench-window")
    display = e2e.Display().start()
    servers = []
    try:
        packs = e2e.PackageSet(args.pack, os.path.join(root, "server"))
        for i in range(args.plugins):
            key = "plugin%d" % i
            source = e2e.make_source(os.path.join(root, "sources", key),
                                     {"bin/%s.dll" % key: 4096, "readme.txt": b"plug-in %d\n" % i})
            packs.add(e2e.Plugin(key, source, install=1 if i % 2 == 0 else 2, name=key))
        app = os.path.join(root, "app")
        os.makedirs(app)
        shutil.copy(packs.catalogue, os.path.join(app, "action.xml"))
        for name in ("title.bmp", "language.xml"):
            shutil.copy(os.path.join(args.source, "demo", name), app)
        machine = e2e.Machine(os.path.join(root, "machine"), display, packs.trusted, args.source)
        # A known install root: every row fetches its manifest while the window is made.
        e2e.seed(args.seed, machine, "setup_path", SETUP_PATH)

        nginx = e2e.Nginx(os.path.join(root, "nginx"), packs.packages).start()
        servers.append(nginx)
        delayed = DelayedServer(packs.packages, args.delay_ms / 1000).start()
        servers.append(delayed)
        result = {"plugins": args.plugins, "delay_ms": args.delay_ms}
        for label, server, count in (("nginx", nginx, lambda: nginx_requests(nginx)),
                                     ("delayed", delayed, lambda: delayed.requests)):
            times, requests = [], []
            for run in range(args.runs):
                work = os.path.join(root, "work-%s-%d" % (label, run))
                before = count()
                answer = subprocess.run([args.window, e2e.MAIN_WINDOW, "30000", args.program, server.base,
                                         "zh_CN/a/b", work, ""], cwd=app, env=machine.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                if answer.returncode != 0:
                    raise SystemExit("%s: %s" % (label, answer.stderr.decode("utf-8", "replace")))
                times.append(float(answer.stdout))
                requests.append(count() - before)
            result[label] = {"ms": times, "requests": max(requests),
                             "round_trip_ms": round_trip(server.base + "/plugin0/Update.ini")}
        json.dump(result, sys.stdout, indent=1)
        sys.stdout.write("\n")
    finally:
        for server in servers:
            server.stop()
        display.stop()
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
