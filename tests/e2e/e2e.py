#!/usr/bin/env python3
"""End-to-end tests of halvexupdate: the whole program under Xvfb with the x11 window
backend, xdotool as the user's hand, nginx on 127.0.0.1 serving package folders made by
halvex-pack. Each case is one CTest test:

    e2e.py CASE --program halvexupdate --pack halvex-pack --reg halvex-reg
           --seed halvex-e2e-seed --source REPOSITORY

and `e2e.py drive-demo ...` is the demo's hand under Xvfb (scripts/demo.sh). Exit code 77 means skipped
(Xvfb, xdotool, nginx or minisign missing).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import halvex_e2e as e2e  # noqa: E402
from halvex_e2e import check  # noqa: E402

SETUP_PATH = "C:\\Program Files\\RUDorezod"  # the install root the install path dialog proposes


class Scenario:
    """One test's world: an X server, a package folder, a pretend machine, the program's
    folder with its catalogue, language texts and title picture, a working folder."""

    def __init__(self, args, name, program_folder=None):
        e2e.require_tools("Xvfb", "xdotool", "xwininfo", "nginx", "minisign", "import")
        self.args = args
        self.root = args.run_dir or e2e.temp_folder(name)
        self.servers = []
        self.programs = []
        self.display = e2e.Display().start()
        self.packs = e2e.PackageSet(args.pack, os.path.join(self.root, "server"))
        self.machine = e2e.Machine(os.path.join(self.root, "machine"), self.display, self.packs.trusted, args.source)
        self.app_dir = program_folder or os.path.join(self.root, "app")
        self.work = os.path.join(self.root, "work")
        self.mark = 0
        os.makedirs(self.app_dir, exist_ok=True)

    def demo_source(self, key):
        return os.path.join(self.args.source, "demo", "plugins", key)

    def office(self, version="2.1.0"):
        return e2e.Plugin("office", self.demo_source("office"), version=version, install=1, update=1, type_=2,
                          register=["bin/officectl.dll"], name="文档控件")

    def erweima(self, install=2):
        return e2e.Plugin("erweima", self.demo_source("erweima"), version="1.0.3", install=install, update=2,
                          name="二维码组件")

    def big(self, key, size):
        """A compulsory plug-in with one file of `size` random bytes (which does not compress)."""
        source = e2e.make_source(os.path.join(self.root, "sources", key), {"data.bin": size, "readme.txt": b"big\n"})
        return e2e.Plugin(key, source, version="1.0.0", install=1, update=1, name=key)

    def catalogue(self, *plugins, language=True):
        for plugin in plugins:
            self.packs.add(plugin)
        shutil.copy(self.packs.catalogue, os.path.join(self.app_dir, "action.xml"))
        shutil.copy(os.path.join(self.args.source, "demo", "title.bmp"), self.app_dir)
        if language:
            shutil.copy(os.path.join(self.args.source, "demo", "language.xml"), self.app_dir)

    def serve(self, extra="", port=None):
        server = e2e.Nginx(os.path.join(self.root, "nginx-%d" % len(self.servers)), self.packs.packages, port, extra)
        self.servers.append(server)
        return server.start()

    def start(self, base, language="zh_CN/a/b", **kwargs):
        program = e2e.Program(self.machine, self.args.program, [base, language, self.work, ""], self.app_dir, **kwargs)
        self.programs.append(program)
        return program

    def seed(self, *args):
        e2e.seed(self.args.seed, self.machine, *args)

    def log(self, work=None):
        return e2e.read_log(os.path.join(work or self.work, "log", "halvexupdate.log"))

    def dump(self):
        return e2e.registry_dump(self.args.reg, self.machine)

    def close(self, program):
        """Closes the main window with its close button; the program must end cleanly."""
        window = self.display.wait_main_window()
        self.display.click(window, *e2e.main_close_button(window))
        program.check_clean_exit()

    def press(self, window, point, work=None):
        """A click that starts a run: the run log's length is kept, so that the outcome of
        this run can be told from the earlier ones."""
        path = os.path.join(work or self.work, "log", "halvexupdate.log")
        self.mark = len(self.log(work)) if os.path.exists(path) else 0
        self.display.click(window, *point)

    def wait_run_end(self, results, timeout=90, work=None):
        """Waits until the run log holds, since the last `press`, the outcome of each of
        `results` (plug-in keys), and the progress dialog has closed."""
        def done():
            messages = self.log(work)[self.mark:]
            return all(e2e.log_has(messages, "the activex(%s) update" % key) for key in results)

        e2e.wait_for(done, timeout, "the outcome of " + ", ".join(results))
        self.display.wait_no_other(timeout, "the progress dialog to close")

    def click_ok(self, window, fractions):
        self.display.click(window, *window.point(*fractions))

    def report(self):
        for program in self.programs:
            text = program.stderr_text()
            if text:
                print("--- program output (%s):\n%s" % (program.stderr_path, text[-4000:]))

    def cleanup(self):
        for program in self.programs:
            if program.running():
                program.kill()
        for server in self.servers:
            server.stop()
        self.display.stop()


# --- Helpers for the checks ------------------------------------------------------------

def check_geometry(window, rows):
    check((window.width, window.height) == (600, 34 * rows + 108),
          "main window %dx%d, expected 600x%d" % (window.width, window.height, 34 * rows + 108))


def check_installed(scenario, key, relative_files):
    for relative in relative_files:
        path = scenario.machine.path(SETUP_PATH + "\\" + key + "\\" + relative.replace("/", "\\"))
        check(os.path.isfile(path), "not installed: " + path)


def install_steps(key, with_register=False):
    steps = [" begin to update the activex(%s)" % key, "begin to download file(", "download success",
             "begin to uncompress the file(", "uncompress success", "begin to copy the file(", "copy success"]
    if with_register:
        steps += ["begin to register the file("]
    return steps + ["the activex(%s) update success" % key]


def since(messages, count):
    return messages[count:]


def no_dialog_within(scenario, seconds):
    """Nothing opens for `seconds` (the check that a click starts nothing)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(not scenario.display.others(), "a dialog opened: %r" % scenario.display.others())
        time.sleep(0.1)


PARTIAL_FILE = re.compile(r"^\.halvex.[0-9a-f]{16}\.partial$")


def receiving(work, name):
    """Whether a download into a temporary folder of `work` has written bytes of `name`:
    the file itself, or the partial file it is written as until it is whole (the only one
    in that folder while `name` is the download under way)."""
    for folder in os.listdir(work):
        path = os.path.join(work, folder)
        try:
            names = [name] + [n for n in os.listdir(path) if PARTIAL_FILE.match(n)]
            if any(os.path.getsize(os.path.join(path, n)) > 0 for n in names if os.path.exists(os.path.join(path, n))):
                return True
        except OSError:
            pass
    return False


def pixels_of_row_button(scenario, window, must, section, index):
    return scenario.display.pixels(window, *e2e.row_install_button_rect(window, must, section, index))


# --- The cases -------------------------------------------------------------------------

def case_typical_run(s):
    """A compulsory plug-in out of date and an optional one missing; tick, start, both
    installed, versions recorded, the rows relabelled, every step in the log."""
    s.catalogue(s.office(), s.erweima())
    s.seed("setup_path", SETUP_PATH)
    s.seed("version", "office", "2.0.0")
    base = s.serve().base
    program = s.start(base)
    window = s.display.wait_main_window()
    check_geometry(window, 2)
    check(e2e.log_has(s.log(), "the ini file pharse success"), "the manifests were not fetched at start")
    before = pixels_of_row_button(s, window, 1, "select", 0)

    s.display.click(window, *e2e.row_check_box(window, 1, "select", 0))
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["office", "erweima"])

    messages = s.log()
    e2e.check_in_order(messages, install_steps("office", with_register=True) + install_steps("erweima"))
    versions = e2e.recorded_versions(s.dump())
    check(versions.get("office") == "2.1.0" and versions.get("erweima") == "1.0.3", "recorded: %r" % versions)
    check_installed(s, "office", ["bin/officectl.dll", "readme.txt", "templates/letter.txt"])
    check_installed(s, "erweima", ["qrcode.js", "说明.txt"])
    # Two arguments: "/s" and the whole installed path, blanks included. The registration
    # program is started and not waited for: its record comes when it comes.
    def registered():
        text = e2e.read_text(s.machine.regsvr32_log)
        calls = [line.split("\t") for line in text.splitlines()]
        return any(len(c) == 2 and c[0] == "/s" and c[1].endswith("\\office\\bin\\officectl.dll") for c in calls)
    e2e.wait_for(registered, 10, "the registration of officectl.dll")

    # The row is relabelled and its button disabled: it looks different, and a click on it
    # starts nothing.
    after = pixels_of_row_button(s, window, 1, "select", 0)
    check(after != before, "the optional row's button did not change")
    s.display.click(window, *e2e.row_install_button(window, 1, "select", 0))
    no_dialog_within(s, 1.0)
    s.close(program)


def case_first_run_and_second_start(s):
    """The first start asks for the install root; the second start finds everything current,
    start does nothing, and a row's button reinstalls that plug-in without downloading."""
    s.catalogue(s.office(), s.erweima())
    base = s.serve().base
    program = s.start(base)
    window = s.display.wait_main_window()
    s.display.click(window, *e2e.row_check_box(window, 1, "select", 0))
    s.press(window, e2e.main_start_button(window))
    dialog = s.display.wait_other(what="the install path dialog")
    s.click_ok(dialog, e2e.SETUP_PATH_OK)
    s.wait_run_end(["office", "erweima"])
    dump = s.dump()
    check(e2e.recorded_setup_path(dump) == SETUP_PATH, "setup_path: %r" % e2e.recorded_setup_path(dump))
    versions = e2e.recorded_versions(dump)
    check(versions == {"office": "2.1.0", "erweima": "1.0.3"}, "recorded: %r" % versions)
    check_installed(s, "erweima", ["qrcode.js"])
    s.close(program)

    first = len(s.log())
    program = s.start(base)
    window = s.display.wait_main_window()
    check_geometry(window, 2)
    s.press(window, e2e.main_start_button(window))  # everything is current: nothing to do
    no_dialog_within(s, 1.0)
    check(not e2e.log_has(since(s.log(), first), "begin to update"), "start ran something")

    s.press(window, e2e.row_install_button(window, 1, "select", 0))
    s.wait_run_end(["erweima"])
    second = since(s.log(), first)
    e2e.check_in_order(second, [" begin to update the activex(erweima)", "the activex(erweima) update success"])
    check(not e2e.log_has(second, "begin to download file("), "the reinstall downloaded files")
    check(not e2e.log_has(second, "activex(office)"), "the reinstall touched another row")
    s.close(program)


def case_blocking_program(s):
    """A process named WINWORD.EXE: the message, no run; once it is gone, start works."""
    s.catalogue(s.erweima(install=1))
    s.seed("setup_path", SETUP_PATH)
    base = s.serve().base
    word = os.path.join(s.root, "WINWORD.EXE")
    shutil.copy(shutil.which("sleep"), word)
    blocker = subprocess.Popen([word, "120"])
    try:
        program = s.start(base)
        window = s.display.wait_main_window()
        s.press(window, e2e.main_start_button(window))
        message = s.display.wait_other(what="the blocking-program message")
        s.click_ok(message, e2e.MESSAGE_DIALOG_OK)
        s.display.wait_no_other(10, "the message to close")
        check(e2e.log_has(s.log(), 'blocking programs running: "Microsoft Word"'), "Word is not named")
        check(not e2e.log_has(s.log(), "begin to update"), "a run started beside WINWORD.EXE")
    finally:
        blocker.kill()
        blocker.wait()
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["erweima"])
    check(e2e.log_has(s.log(), "the activex(erweima) update success"), "the run after closing Word failed")
    s.close(program)


def case_cancel_run(s):
    """Cancel while the first of three plug-ins installs: it completes, the others do not start.
    Enter leaves the progress dialog up. Then the display goes in the middle of the next run:
    the install stops after the file in hand, the temporary folders go, the program ends with
    3, and what was recorded stays."""
    s.catalogue(s.big("first", 400_000), s.big("second", 400_000), s.big("third", 400_000))
    s.seed("setup_path", SETUP_PATH)
    base = s.serve("limit_rate 160k;").base
    program = s.start(base)
    window = s.display.wait_main_window()
    check_geometry(window, 3)
    s.press(window, e2e.main_start_button(window))
    progress = s.display.wait_other(what="the progress dialog")
    e2e.wait_for(lambda: e2e.log_has(s.log(), " begin to update the activex(first)"), 30, "the first plug-in")
    s.display.run("xdotool", "key", "Return")
    # The program takes its input in order: once the click on Cancel has opened the stop
    # message (or found no progress dialog), the key before it has been handled.
    s.click_ok(progress, e2e.PROGRESS_CANCEL)
    e2e.wait_for(lambda: len(s.display.others()) != 1, 20, "the cancel message")
    check(any(w.id == progress.id for w in s.display.others()) and program.running(), "Enter closed the progress dialog")
    box = s.display.wait_other(20, "the cancel message", count=2)
    s.display.click(box, *e2e.message_box_ok(box))
    s.wait_run_end(["first"])
    messages = s.log()
    check(e2e.log_has(messages, "the activex(first) update success"), "the first plug-in did not complete")
    check(not e2e.log_has(messages, "activex(second)") and not e2e.log_has(messages, "activex(third)"),
          "a plug-in after the cancel started")
    check(e2e.recorded_versions(s.dump()) == {"first": "1.0.0"}, "recorded: %r" % e2e.recorded_versions(s.dump()))

    s.press(window, e2e.main_start_button(window))
    e2e.wait_for(lambda: e2e.log_has(s.log()[s.mark:], "begin to download file(data.bin)"), 30, "the second download")
    s.display.stop()
    code = program.wait_exit(60)
    text = program.stderr_text()
    for report in e2e.SANITIZER_REPORTS:
        check(report not in text, "sanitizer report in the program's output:\n" + text[-6000:])
    check(code == 3, "the program ended with %d after the display went:\n%s" % (code, text[-3000:]))
    messages = s.log()[s.mark:]
    check(e2e.log_has(messages, "the display connection was lost, the program ends"), "the lost display is not logged")
    e2e.check_in_order(messages, ["file(data.bin) download success!", "install stopped before file(readme.txt)",
                                  "the activex(second) update failed"])
    check(not e2e.log_has(messages, "activex(third)"), "a plug-in started after the display went")
    versions = e2e.recorded_versions(s.dump())
    check(versions == {"first": "1.0.0"}, "recorded: %r" % versions)
    left = [name for name in os.listdir(s.work) if name.isdigit()]
    check(not left, "temporary folders left: %r" % left)


def case_offline_copy(s):
    """"OfflineSetup.exe" started without arguments beside its package folder."""
    s.catalogue(s.office(), s.erweima())
    s.seed("setup_path", SETUP_PATH)
    offline = s.app_dir
    for key in ("office", "erweima"):
        shutil.copytree(os.path.join(s.packs.packages, key), os.path.join(offline, key))
    copy = os.path.join(offline, "OfflineSetup.exe")
    shutil.copy(s.args.program, copy)
    program = e2e.Program(s.machine, copy, [], offline)
    s.programs.append(program)
    window = s.display.wait_main_window()
    check_geometry(window, 2)
    s.display.click(window, *e2e.row_check_box(window, 1, "select", 0))
    s.press(window, e2e.main_start_button(window))
    work = os.path.join(s.machine.home, "Documents", "halvex directory")
    s.wait_run_end(["office", "erweima"], work=work)
    check(os.path.isdir(os.path.join(work, "bin")), "no bin folder in the offline working folder")
    e2e.check_in_order(s.log(work), install_steps("office", True) + install_steps("erweima"))
    check(not os.path.exists(os.path.join(s.work, "log")), "the online working folder was used")
    check(e2e.recorded_versions(s.dump()) == {"office": "2.1.0", "erweima": "1.0.3"}, "not recorded")
    check_installed(s, "erweima", ["qrcode.js", "说明.txt"])
    s.close(program)


def case_unattended_run(s):
    """"/quiet": no window ever shows; the compulsory plug-in and the one named are
    installed in the root "/root" makes, which is recorded; the file "/log" names holds
    every run log line and the outcome; the exit code says done."""
    s.catalogue(s.office(), s.erweima(), s.big("extra", 1000))
    base = s.serve().base
    log = os.path.join(s.root, "deploy.log")
    program = e2e.Program(s.machine, s.args.program,
                          ["/quiet", "/norestart", "/log", log, "/root", "C:\\Program Files", "/plugins",
                           "erweima,nosuch", base, "zh_CN/a/b", s.work, ""], s.app_dir)
    s.programs.append(program)
    seen = []
    while program.running():
        seen += s.display.windows()
        time.sleep(0.02)
    code = program.wait_exit()
    check(code == 0, "exit code %d:\n%s" % (code, program.stderr_text()[-3000:]))
    check(not seen, "a window showed: %r" % seen)
    messages = s.log()
    # The compulsory rows first, as the window orders them.
    e2e.check_in_order(messages, install_steps("office", True) + install_steps("extra") +
                       install_steps("erweima"))
    copy = e2e.read_text(log).splitlines()
    check(messages == [line.split(" --- ", 1)[1] for line in copy[:len(messages)]],
          "the /log file differs from the run log:\n%s" % "\n".join(copy))
    check(copy[-1].endswith("unattended run ended: done, exit code 0"), "last line: %r" % copy[-1])
    check(e2e.log_has(messages, "plug-in(nosuch) is not offered, passed over"), "the unknown key is not logged")
    dump = s.dump()
    check(SETUP_PATH in dump, "the install root is not recorded:\n" + dump)
    check(e2e.recorded_versions(dump) == {"office": "2.1.0", "erweima": "1.0.3", "extra": "1.0.0"},
          "recorded: %r" % e2e.recorded_versions(dump))
    check_installed(s, "erweima", ["qrcode.js", "说明.txt"])


def check_fault_kept(s, earlier):
    """After a fault: the store opens with every completed record and the log is whole lines."""
    versions = e2e.recorded_versions(s.dump())
    for key, version in earlier.items():
        check(versions.get(key) == version, "the record of %s was lost: %r" % (key, versions))
    s.log()  # whole lines only
    return versions


def case_fault_server_stops(s):
    """The server dies in the middle of an archive: that plug-in and the next fail, nothing
    recorded is lost; with the server back a new run completes the install."""
    s.catalogue(s.big("big", 1_000_000), s.erweima(install=1))
    s.seed("setup_path", SETUP_PATH)
    s.seed("version", "older", "0.9")
    server = s.serve("limit_rate 150k;")
    program = s.start(server.base)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    # The first bytes of the archive, well inside the transfer of about seven seconds.
    e2e.wait_for(lambda: receiving(s.work, "data.bin.acm"), 30, "the big download")
    server.stop(signal.SIGKILL)
    s.wait_run_end(["big", "erweima"])
    messages = s.log()
    check(e2e.log_has(messages, "the activex(big) update failed"), "the broken download did not fail the plug-in")
    check(e2e.log_has(messages, "the activex(erweima) update failed"), "a download from a stopped server succeeded")
    versions = check_fault_kept(s, {"older": "0.9"})
    check("big" not in versions and "erweima" not in versions, "a failed plug-in was recorded")

    s.serve(port=server.port)
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["big", "erweima"])
    messages = s.log()
    check(e2e.log_has(messages, "the activex(big) update success"), "the new run did not install big")
    check_fault_kept(s, {"older": "0.9", "big": "1.0.0", "erweima": "1.0.3"})
    s.close(program)


def case_fault_http_errors(s):
    """404 and 500 for archives, 500 for a manifest, a corrupted archive: each plug-in fails
    with its log line; repaired, the next runs install them all."""
    s.catalogue(s.big("missing", 1000), s.big("broken", 1000), s.big("corrupt", 1000), s.big("noini", 1000))
    s.seed("setup_path", SETUP_PATH)
    s.seed("version", "older", "0.9")
    os.rename(s.packs.archive("missing", "data.bin"), os.path.join(s.root, "kept.acm"))
    corrupt = s.packs.archive("corrupt", "data.bin")
    shutil.copy(corrupt, os.path.join(s.root, "good.acm"))
    size = os.path.getsize(corrupt)
    with open(corrupt, "wb") as f:
        f.write(b"PK\x03\x04" + os.urandom(size - 4))
    errors = ("location = /plugins/broken/data.bin.acm { return 500; }\n"
              "    location = /plugins/noini/Update.ini { return 500; }")
    server = s.serve(errors)
    program = s.start(server.base)
    window = s.display.wait_main_window()
    check(e2e.log_has(s.log(), "ini file downlod failed"), "the manifest's 500 was not seen")
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["missing", "broken", "corrupt"])
    messages = s.log()
    for key in ("missing", "broken", "corrupt"):
        check(e2e.log_has(messages, "the activex(%s) update failed" % key), key + " did not fail")
    check(e2e.log_has(messages, "file(data.bin) uncompress failed!"), "the corrupted archive was not refused")
    check(not e2e.log_has(messages, "activex(noini)"), "the plug-in without manifest was run")
    versions = check_fault_kept(s, {"older": "0.9"})
    check(set(versions) == {"older"}, "a failed plug-in was recorded: %r" % versions)

    # Repaired server: the same window's next run installs the three.
    server.stop()
    os.rename(os.path.join(s.root, "kept.acm"), s.packs.archive("missing", "data.bin"))
    os.replace(os.path.join(s.root, "good.acm"), corrupt)
    s.serve(port=server.port)
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["missing", "broken", "corrupt"])
    for key in ("missing", "broken", "corrupt"):
        check_installed(s, key, ["data.bin", "readme.txt"])
    s.close(program)
    # A new start fetches the manifest that was missing.
    program = s.start(server.base)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["noini"])
    versions = check_fault_kept(s, {"older": "0.9", "missing": "1.0.0", "broken": "1.0.0", "corrupt": "1.0.0",
                                    "noini": "1.0.0"})
    s.close(program)


def case_fault_write_fails(s):
    """Writes beyond a file-size limit fail: the big plug-in fails, the small one installs;
    without the limit a new start completes the install."""
    s.catalogue(s.big("big", 600_000), s.erweima(install=1))
    s.seed("setup_path", SETUP_PATH)
    base = s.serve().base
    program = s.start(base, fsize_limit=256 * 1024)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["big", "erweima"])
    messages = s.log()
    check(e2e.log_has(messages, "the activex(big) update failed"), "the write beyond the limit did not fail")
    check(e2e.log_has(messages, "file\uff08data.bin\uff09download failed!"), "the failed write is not logged")
    check(e2e.log_has(messages, "the activex(erweima) update success"), "the small plug-in failed")
    check(check_fault_kept(s, {"erweima": "1.0.3"}).get("big") is None, "the failed plug-in was recorded")
    s.close(program)

    program = s.start(base)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["big"])
    check_fault_kept(s, {"erweima": "1.0.3", "big": "1.0.0"})
    check_installed(s, "big", ["data.bin"])
    s.close(program)


def case_fault_sigkill(s):
    """SIGKILL in the middle of a run: the completed plug-in stays recorded, the log holds
    whole lines; a new start installs the rest and leaves the completed one alone."""
    s.catalogue(s.erweima(install=1), s.big("big", 1_000_000))
    s.seed("setup_path", SETUP_PATH)
    server = s.serve("limit_rate 150k;")
    program = s.start(server.base)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    e2e.wait_for(lambda: e2e.log_has(s.log(), "begin to download file(data.bin)"), 30, "the big download")
    program.kill()
    check(e2e.log_has(s.log(), "the activex(erweima) update success"), "erweima was not done before the kill")
    check_fault_kept(s, {"erweima": "1.0.3"})
    s.display.wait_no_other(10, "the killed program's windows to go")

    server.stop()
    s.serve(port=server.port)
    first = len(s.log())
    program = s.start(server.base)
    window = s.display.wait_main_window()
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["big"])
    second = since(s.log(), first)
    check(e2e.log_has(second, "the activex(big) update success"), "the new start did not install big")
    check(not e2e.log_has(second, "activex(erweima)"), "the completed plug-in was installed again")
    check_fault_kept(s, {"erweima": "1.0.3", "big": "1.0.0"})
    s.close(program)


def case_bad_input(s):
    """A server that is down, a catalogue that does not parse, a language file missing: each
    gives its outcome, the window stays usable and closes, the earlier record stays."""
    s.catalogue(s.erweima(install=1))
    s.seed("setup_path", SETUP_PATH)
    s.seed("version", "older", "0.9")
    down = "http://127.0.0.1:%d/plugins" % e2e.free_port()

    # Server down: the manifest cannot be fetched; the row is skipped by a run.
    program = s.start(down)
    window = s.display.wait_main_window()
    check_geometry(window, 1)
    check(e2e.log_has(s.log(), "ini file downlod failed"), "the failed manifest download is not logged")
    s.press(window, e2e.main_start_button(window))
    time.sleep(0.5)
    s.display.wait_no_other(30)
    check(not e2e.log_has(s.log(), "begin to update"), "an unavailable plug-in was run")
    s.close(program)
    check_fault_kept(s, {"older": "0.9"})

    # The language file missing: its error box, then the window with its rows.
    base = s.serve().base
    os.rename(os.path.join(s.app_dir, "language.xml"), os.path.join(s.root, "language.xml"))
    program = s.start(base)
    box = s.display.wait_other(what="the language error")
    s.click_ok(box, e2e.MESSAGE_DIALOG_OK)
    window = s.display.wait_main_window()
    check_geometry(window, 1)
    s.close(program)
    os.rename(os.path.join(s.root, "language.xml"), os.path.join(s.app_dir, "language.xml"))

    # A catalogue that does not parse: its error box, then the window without rows.
    with open(os.path.join(s.app_dir, "action.xml"), "w") as f:
        f.write("<language><zh_CN><activexs>")
    program = s.start(base)
    box = s.display.wait_other(what="the catalogue error")
    s.click_ok(box, e2e.MESSAGE_DIALOG_OK)
    window = s.display.wait_main_window()
    check_geometry(window, 0)
    s.close(program)
    check_fault_kept(s, {"older": "0.9"})


# --- The demo --------------------------------------------------------------------------

def drive_demo(args):
    """The demo's hand under Xvfb (scripts/demo.sh): ticks every row, presses start, takes
    the proposed install root, waits for the run to end, saves a screenshot of the window
    and closes it."""
    display = e2e.Display()
    display.name = os.environ["DISPLAY"]
    log = os.path.join(args.work, "log", "halvexupdate.log")
    window = display.wait_main_window(60)
    display.click(window, *e2e.main_select_all(window))
    display.click(window, *e2e.main_start_button(window))
    dialog = display.wait_other(what="the install path dialog")
    display.click(dialog, *dialog.point(*e2e.SETUP_PATH_OK))
    keys = args.keys.split(",")
    e2e.wait_for(lambda: all(e2e.log_has(e2e.read_log(log), "the activex(%s) update" % k) for k in keys), 180,
                 "the run to end")
    display.wait_no_other(60, "the progress dialog to close")
    window = display.wait_main_window()
    subprocess.run(["import", "-window", window.id, args.screenshot], env=display.env(), check=True)
    display.click(window, *e2e.main_close_button(window))
    return 0


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + ["drive-demo"])
    parser.add_argument("--program")
    parser.add_argument("--pack")
    parser.add_argument("--reg")
    parser.add_argument("--seed")
    parser.add_argument("--source")
    parser.add_argument("--machine", help="halvex-test-machine, which gives the case a private machine")
    parser.add_argument("--run-dir", help="the folder to work in (default: a new temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--work", help="drive-demo: the program's working folder")
    parser.add_argument("--keys", help="drive-demo: the plug-in keys of the run, separated by commas")
    parser.add_argument("--screenshot", help="drive-demo: where the screenshot goes")
    args = parser.parse_args()
    for name in ("program", "pack", "reg", "seed", "source", "work", "screenshot"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.case == "drive-demo":
        return drive_demo(args)

    e2e.private_machine(args.machine)
    return e2e.run_case(args, lambda: Scenario(args, args.case), CASES[args.case])

if __name__ == "__main__":
    sys.exit(main())
