"""The pieces of an end-to-end run of halvexupdate: a package folder made with halvex-pack,
nginx serving it on 127.0.0.1, an X server (Xvfb) with xdotool as the user's hand, the
program started with every setting pointed into one temporary folder, and readers for
the run log and the registry stores.

Only the Python standard library is used.
"""

import os
import re
import select
import shutil
import signal
import socket
import sys
import subprocess
import tempfile
import time
import traceback

SKIP = 77  # the exit code CTest reads as "skipped"
VERBOSE = bool(os.environ.get("HALVEX_E2E_VERBOSE"))  # print how long each wait took


class Skipped(Exception):
    pass


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def find_tool(name):
    found = shutil.which(name)
    if not found:
        for folder in ("/usr/sbin", "/sbin", "/usr/bin"):
            candidate = os.path.join(folder, name)
            if os.access(candidate, os.X_OK):
                return candidate
    return found


def require_tools(*names):
    missing = [n for n in names if not find_tool(n)]
    if missing:
        raise Skipped("missing: " + ", ".join(missing))


def wait_for(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns a true value; fails after `timeout` seconds."""
    started = time.monotonic()
    deadline = started + timeout
    while True:
        value = condition()
        if value:
            if VERBOSE:
                print("%6.2f s  %s" % (time.monotonic() - started, what), flush=True)
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- Package folder --------------------------------------------------------------------

class Plugin:
    """One plug-in for halvex-pack: its key, its source folder and its catalogue entry.
    Without `signed` its files are packed without signatures, even in a signing set."""

    def __init__(self, key, source, version="1.0.0", install=2, update=2, type_=None,
                 register=(), run=(), name=None, signed=True, system32=()):
        self.key = key
        self.source = source
        self.version = version
        self.install = install
        self.update = update
        self.type = type_
        self.register = list(register)
        self.run = list(run)
        self.name = name or key
        self.signed = signed
        self.system32 = list(system32)


def make_source(folder, files):
    """A plug-in source folder: `files` maps a relative path to bytes or to a size of random bytes."""
    for relative, content in files.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(os.urandom(content) if isinstance(content, int) else content)
    return folder


class PackageSet:
    """A key pair, the trusted-keys folder, the package folders and the catalogue. Without
    `minisign` no key is made and nothing is signed beside the files (the Windows form
    checks the Authenticode signature inside them)."""

    def __init__(self, pack_tool, root, minisign=True):
        self.pack_tool = pack_tool
        self.root = root
        self.keys = os.path.join(root, "keys")
        self.trusted = os.path.join(root, "trusted-keys")
        self.packages = os.path.join(root, "packages")
        self.catalogue = os.path.join(root, "action.xml")
        os.makedirs(self.keys, exist_ok=True)
        os.makedirs(self.trusted, exist_ok=True)
        os.makedirs(self.packages, exist_ok=True)
        self.secret = None
        if not minisign:
            return
        secret = os.path.join(self.keys, "test.key")
        public = os.path.join(self.keys, "test.pub")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(public, os.path.join(self.trusted, "test.pub"))
        self.secret = secret

    def add(self, plugin):
        command = [self.pack_tool, "--key", plugin.key, "--source", plugin.source, "--out", self.packages,
                   "--catalogue", self.catalogue, "--version", plugin.version,
                   "--install", str(plugin.install), "--update", str(plugin.update),
                   "--name", "zh_CN=" + plugin.name, "--description", "zh_CN=" + plugin.name]
        if plugin.type is not None:
            command += ["--type", str(plugin.type)]
        if self.secret and plugin.signed:
            command += ["--sign-key", self.secret]
        for f in plugin.register:
            command += ["--register", f]
        for r in plugin.run:
            command += ["--run", r]
        for f in plugin.system32:
            command += ["--system32", f]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)

    def archive(self, key, relative):
        return os.path.join(self.packages, key, relative + ".acm")


# --- nginx -----------------------------------------------------------------------------

class Nginx:
    """nginx in one process of its own (no master), serving `packages` under /plugins/ on
    127.0.0.1. `extra` is put into the server block (for error pages or slow locations)."""

    def __init__(self, folder, packages, port=None, extra=""):
        self.folder = folder
        self.packages = packages
        self.port = port or free_port()
        self.extra = extra
        self.process = None

    @property
    def base(self):
        return "http://127.0.0.1:%d/plugins" % self.port

    def start(self):
        os.makedirs(os.path.join(self.folder, "temp"), exist_ok=True)
        conf = os.path.join(self.folder, "nginx.conf")
        temp = os.path.join(self.folder, "temp")
        with open(conf, "w") as f:
            f.write("""daemon off;
master_process off;
worker_processes 1;
pid {d}/nginx.pid;
error_log {d}/error.log info;
events {{ worker_connections 64; }}
http {{
  access_log {d}/access.log;
  client_body_temp_path {t}; proxy_temp_path {t}; fastcgi_temp_path {t};
  uwsgi_temp_path {t}; scgi_temp_path {t};
  types {{ text/plain ini; }}
  default_type application/octet-stream;
  sendfile off;
  server {{
    listen 127.0.0.1:{port};
    location /plugins/ {{ alias {p}/; }}
    {extra}
  }}
}}
""".format(d=self.folder, t=temp, port=self.port, p=self.packages, extra=self.extra))
        self.process = subprocess.Popen([find_tool("nginx"), "-p", self.folder, "-e", os.path.join(self.folder, "error.log"),
                                         "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.process.poll() is not None:
                raise Failure("nginx did not start: " + read_text(os.path.join(self.folder, "error.log")))
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return True
            except OSError:
                return False

        wait_for(listening, 10, "nginx on port %d" % self.port)
        return self

    def stop(self, sig=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


# --- X server and the user's hand ------------------------------------------------------

class Window:
    def __init__(self, wid, name, x, y, width, height):
        self.id, self.name, self.x, self.y, self.width, self.height = wid, name, x, y, width, height

    def __repr__(self):
        return "<window %s %r %dx%d+%d+%d>" % (self.id, self.name, self.width, self.height, self.x, self.y)

    def point(self, fx, fy):
        """The point at the fractions fx, fy of the window."""
        return int(self.width * fx), int(self.height * fy)


MAIN_WINDOW = "HalvexActivexInstall"


class Display:
    """Xvfb on a free display number; xdotool and xwininfo for finding, clicking and
    looking at the program's windows."""

    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self.process = None
        self.name = None

    def start(self):
        read_end, write_end = os.pipe()
        errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [find_tool("Xvfb"), "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=errors)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                errors.seek(0)
                # Installed but not starting is a fault of the run, not a missing tool.
                raise Failure("Xvfb did not start:\n" + errors.read().decode("utf-8", "replace")[-2000:])
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process = None

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("XAUTHORITY", None)
        return env

    def run(self, *args):
        return subprocess.run(list(args), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=False).stdout.decode("utf-8", "replace")

    _child = re.compile(r'^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)):.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s')

    def windows(self):
        """The visible top-level windows, top of the stacking order last."""
        found = []
        for line in self.run("xwininfo", "-root", "-children").splitlines():
            m = self._child.match(line)
            if not m:
                continue
            wid = m.group(1)
            if "IsViewable" not in self.run("xwininfo", "-id", wid):
                continue
            found.append(Window(wid, m.group(2) or "", int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))))
        return found

    def main_window(self):
        for w in self.windows():
            if w.name == MAIN_WINDOW:
                return w
        return None

    def wait_settled(self, find, timeout, what):
        """The window `find` returns, once it has kept its place and size for three looks
        (windows are sized and centred after they appear)."""
        seen = []

        def settled():
            w = find()
            seen.append(repr(w) if w else None)
            return w if w and len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None

        return wait_for(settled, timeout, what, interval=0.1)

    def wait_main_window(self, timeout=30):
        return self.wait_settled(self.main_window, timeout, "the main window")

    def others(self):
        """The visible windows other than the main window (dialogs and message boxes)."""
        return [w for w in self.windows() if w.name != MAIN_WINDOW]

    def wait_other(self, timeout=30, what="a dialog", count=1):
        """The newest of at least `count` windows other than the main window."""
        return self.wait_settled(lambda: self.others()[-1] if len(self.others()) >= count else None, timeout, what)

    def wait_no_other(self, timeout=60, what="the dialogs to close"):
        wait_for(lambda: not self.others(), timeout, what)

    def click(self, window, x, y):
        """A left click at (x, y) of `window`, as the user's hand does it."""
        ax, ay = window.x + x, window.y + y
        self.run("xdotool", "mousemove", str(ax), str(ay), "mousedown", "1", "mouseup", "1")

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pixels(self, window, x, y, width, height):
        """The pixels of a rectangle of `window` as bytes (RGB)."""
        ppm = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, window.x + x, window.y + y),
                              "ppm:-"], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        # P6 <w> <h> <max>\n<data>
        fields = ppm.split(maxsplit=4)
        return fields[4]


# Where the user clicks, in pixels of the main window (its layout: rows of 32 pixels on a
# 34-pixel pitch below header strips of 20 pixels, buttons at fixed distances from the
# edges).
def private_machine(launcher):
    """Runs this script again inside a private machine of its own (halvex-test-machine,
    tests/support/private_machine.h): its own processes, loopback, /tmp and /run, where
    /run/user/UID is the user's runtime folder. The process guard and the program's
    single-instance lock are machine-wide, so without it another run's programs (or
    another case's, as the cases run side by side) would block or end this case's
    program. Returns at once when already inside; must run before any thread is started.
    Without a launcher the case goes on in the shared machine, with a note."""
    if os.environ.get("HALVEX_PRIVATE_MACHINE") == "1":
        return
    if not launcher:
        print("note: no private machine (no --machine given): the case shares the machine's "
              "processes, ports and lock folder", file=sys.stderr)
        return
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(launcher, [launcher, sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:])


def main_start_button(window):
    return window.width - 140, window.height - 20


def main_close_button(window):
    return window.width - 17, 13


def main_select_all(window):
    return 20, window.height - 19


def row_top(window, must_rows, section, index):
    """Top of the row `index` of section "must" or "select" in window pixels."""
    if section == "must":
        return 48 + 34 * index + 1
    return 48 + 34 * must_rows + 20 + 34 * index + 1


def row_check_box(window, must_rows, section, index):
    return 6 + 5 + 12, row_top(window, must_rows, section, index) + 10 + 6


def row_install_button(window, must_rows, section, index):
    row_width = window.width - 12
    return 6 + row_width - 35, row_top(window, must_rows, section, index) + 4 + 12


def row_install_button_rect(window, must_rows, section, index):
    row_width = window.width - 12
    return 6 + row_width - 65, row_top(window, must_rows, section, index) + 4, 60, 24


# The dialogs' buttons as fractions of the dialog (their templates in dialog units).
SETUP_PATH_OK = ((71 + 25) / 272, (75 + 7) / 95)
MESSAGE_DIALOG_OK = ((80 + 25) / 212, (65 + 7) / 85)
PROGRESS_CANCEL = ((73 + 25) / 217, (62 + 7) / 83)


def message_box_ok(window):
    return window.width - 52, window.height - 21


# --- The program -----------------------------------------------------------------------

SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "WARNING: ThreadSanitizer", "ERROR: LeakSanitizer",
                     "runtime error:", "ERROR: ThreadSanitizer", "SUMMARY: UndefinedBehaviorSanitizer")


class Machine:
    """A pretend machine: every HALVEX_ setting, HOME and the XDG folders in one folder."""

    def __init__(self, root, display, trusted_keys, source_dir):
        self.root = root
        self.display = display
        self.drive_c = os.path.join(root, "drive_c")
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "runtime")
        self.regsvr32_log = os.path.join(root, "regsvr32.log")
        for d in (self.drive_c, self.home, os.path.join(self.home, "Documents"), self.runtime):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        env = display.env() if display else dict(os.environ)
        for name in list(env):
            if name.startswith("HALVEX_") or name.startswith("XDG_"):
                del env[name]
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DOCUMENTS_DIR": os.path.join(self.home, "Documents"),
            "HALVEX_DRIVE_C": self.drive_c,
            "HALVEX_MACHINE_REGISTRY": os.path.join(root, "machine.db"),
            "HALVEX_USER_REGISTRY": os.path.join(root, "user.db"),
            "HALVEX_BOOT_ID": "e2e-boot",
            "HALVEX_TRUSTED_KEYS": trusted_keys,
            "HALVEX_REGSVR32": os.path.join(source_dir, "demo", "fake_regsvr32.sh"),
            "FAKE_REGSVR32_LOG": self.regsvr32_log,
            "HALVEX_DEBUG_OUTPUT": "1",
        })
        if display:
            env["HALVEX_GUI"] = "x11"
        self.env = env

    def path(self, windows_path):
        """The Linux path of a "C:\\..." path of this machine."""
        check(windows_path[:3].upper() == "C:\\", "not a drive C path: " + windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))


class Program:
    """One start of halvexupdate."""

    count = 0

    def __init__(self, machine, executable, args, cwd, fsize_limit=None):
        Program.count += 1
        self.stderr_path = os.path.join(machine.root, "program-%d.stderr" % Program.count)
        self.stderr = open(self.stderr_path, "wb")

        def limits():
            if fsize_limit is not None:
                import resource
                # The signal keeps its default action (restore_signals): the program itself
                # must turn a write beyond the limit into a write error.
                signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize_limit, fsize_limit))

        self.process = subprocess.Popen([executable] + list(args), cwd=cwd, env=machine.env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr, preexec_fn=limits)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end")
        finally:
            self.stderr.close()
        return code

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.stderr.close()

    def stderr_text(self):
        return read_text(self.stderr_path)

    def check_clean_exit(self, timeout=30):
        code = self.wait_exit(timeout)
        text = self.stderr_text()
        for report in SANITIZER_REPORTS:
            check(report not in text, "sanitizer report in the program's output:\n" + text[-6000:])
        check(code == 0, "the program ended with %d:\n%s" % (code, text[-3000:]))


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


# --- Run log and registry --------------------------------------------------------------

LOG_LINE = re.compile(r"^\[\]:\[[0-9a-f]+\] --- (.*)$")


def read_log(path, settle=2.0):
    """The messages of the run log (UTF-16LE, one line feed after each line). Fails when
    the file holds anything but whole lines. A running program may be in the middle of
    writing a line when the file is read: a log that ends inside a line is read again
    until `settle` seconds have passed."""
    deadline = time.monotonic() + settle
    while True:
        with open(path, "rb") as f:
            data = f.read()
        whole = len(data) % 2 == 0 and (not data or data.endswith(b"\n\0"))
        if whole or time.monotonic() >= deadline:
            break
        time.sleep(0.01)
    check(len(data) % 2 == 0, "the run log has an odd number of bytes")
    text = data.decode("utf-16-le")
    check(text == "" or text.endswith("\n"), "the run log ends inside a line")
    messages = []
    for line in text.split("\n")[:-1]:
        m = LOG_LINE.match(line)
        check(m is not None, "not a whole log line: %r" % line)
        messages.append(m.group(1))
    return messages


def log_has(messages, text):
    return any(text in m for m in messages)


def check_in_order(messages, expected):
    """Every text of `expected` occurs in a message, in this order."""
    position = 0
    for text in expected:
        while position < len(messages) and text not in messages[position]:
            position += 1
        check(position < len(messages), "the run log lacks, in order, %r\n--- log:\n%s" % (text, "\n".join(messages)))
        position += 1


def registry_dump(reg_tool, machine):
    result = subprocess.run([reg_tool, "dump"], env=machine.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0, "halvex-reg dump failed: " + result.stderr.decode("utf-8", "replace"))
    return result.stdout.decode("utf-8")


def recorded_versions(dump):
    """{plug-in key: version} of the plug-in registry key, from `halvex-reg dump`."""
    versions = {}
    for line in dump.splitlines():
        fields = line.split("\t")
        if len(fields) == 4 and fields[1] == "version" and "\\HALVEX\\R4SOFT\\" in fields[0]:
            versions[fields[0].rsplit("\\", 1)[1]] = fields[3]
    return versions


def recorded_setup_path(dump):
    for line in dump.splitlines():
        fields = line.split("\t")
        if len(fields) == 4 and fields[1] == "setup_path" and fields[0].endswith("\\HALVEX\\R4SOFT"):
            return fields[3]
    return None


def seed(seed_tool, machine, *args):
    subprocess.run([seed_tool] + list(args), env=machine.env, check=True)


def temp_folder(name):
    return tempfile.mkdtemp(prefix="halvex-e2e-%s-" % name)


def run_case(args, make_scenario, case):
    """Runs `case` in the world `make_scenario()` builds: 0 when it passed, SKIP, or 1 with
    the traceback, a screenshot and the scenario's report(), its folder kept. The folder is
    removed afterwards unless kept or given (--run-dir)."""
    scenario = None
    try:
        scenario = make_scenario()
        case(scenario)
        print("%s: passed" % args.case)
        return 0
    except Skipped as skipped:
        print("%s: skipped (%s)" % (args.case, skipped))
        return SKIP
    except Exception:
        traceback.print_exc()
        if scenario:
            shot = os.path.join(scenario.root, "failure.png")
            try:
                scenario.display.screenshot(shot)
                print("screen at the failure: " + shot)
            except Exception:
                pass
            scenario.report()
            args.keep = True
        return 1
    finally:
        if scenario:
            scenario.cleanup()
            if args.keep:
                print("kept: " + scenario.root)
            elif not args.run_dir:
                shutil.rmtree(scenario.root, ignore_errors=True)
