#!/usr/bin/env python3
"""End-to-end tests of the Windows form: halvexupdate.exe under Wine, in a fresh prefix
of its own, on an Xvfb display, xdotool as the user's hand, nginx on 127.0.0.1 serving
package folders made by halvex-pack (a Linux build's). The files land under the prefix's
drive C:, the versions in Wine's registry, COM servers are registered by Wine's own
regsvr32, and setup programs run only with an Authenticode signature by a publisher
pinned in "trusted-publishers.txt".

    e2e_win.py CASE --program halvexupdate.exe --pack halvex-pack --com-server DLL
               --setup-program EXE --source REPOSITORY

Exit code 77 means skipped (Xvfb, xdotool, nginx, openssl or osslsigncode missing).
"""

import argparse
import glob
import hashlib
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import halvex_e2e as e2e  # noqa: E402
from halvex_e2e import check  # noqa: E402

# Under Wine the program has the administrator's rights, so this is the install root it
# proposes and the registry root it writes (as the program sees it; in a 64-bit prefix
# the 32-bit view, WOW6432Node in the 64-bit one).
SETUP_PATH = "C:\\Program Files\\RUDorezod"
PLUGIN_KEY = "HKLM\\Software\\HALVEX\\R4SOFT"
COM_SERVER_KEY = "HKCU\\Software\\HalvexE2E\\ComServer"  # what the test COM server writes


class WinePrefix:
    """A fresh prefix made by scripts/wine-prefix.sh, its server running until stop()."""

    def __init__(self, folder, display, source):
        self.folder = folder
        self.env = display.env()
        # win32, or win64: a 64-bit prefix where the 32-bit program runs under WoW64.
        self.arch = self.env.get("HALVEX_WINEARCH", "win32")
        for name in list(self.env):
            if name.startswith("HALVEX_") or name.startswith("WINE"):
                del self.env[name]
        self.env.update({"WINEPREFIX": folder, "HOME": os.path.join(folder, "home"), "WINEARCH": self.arch,
                         "HALVEX_WINEARCH": self.arch,
                         "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "LC_ALL": "C.UTF-8"})
        script = os.path.join(source, "scripts", "wine-prefix.sh")
        # The server stays behind, holding whatever output it was given: a file, not a pipe
        # that would never reach its end.
        with tempfile.TemporaryFile() as output:
            code = subprocess.call(["bash", "-c", 'source "$1" && wine_prefix_start "$2" && '
                                    'echo "$wine_prefix_tls_front_pid" >"$2/tls-front.pid"', "wine-prefix", script,
                                    folder], env=self.env, stdout=output, stderr=output)
            output.seek(0)
            # No wine32 is a broken machine for this test, not a reason to skip it.
            check(code == 0, "the Wine prefix was not made:\n" + output.read().decode("utf-8", "replace"))
        self.drive_c = os.path.join(folder, "drive_c")

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The prefix's TLS front outlived the shell that started it.
        try:
            with open(os.path.join(self.folder, "tls-front.pid")) as f:
                os.kill(int(f.read()), signal.SIGTERM)
        except (OSError, ValueError):
            pass

    def path(self, windows_path):
        """The Linux path of a "C:\\..." path of the prefix."""
        check(windows_path[:3].upper() == "C:\\", "not a drive C path: " + windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    @property
    def wow64(self):
        return self.arch == "win64"

    def system_folder(self):
        """Where the 32-bit program's system folder lies: SysWOW64 under WoW64."""
        return "C:\\windows\\syswow64" if self.wow64 else "C:\\windows\\system32"

    def key(self, key):
        """A key of the program's registry view as the 64-bit view names it: a key of
        HKLM\\Software under WOW6432Node in a 64-bit prefix."""
        prefix = "HKLM\\Software\\"
        if self.wow64 and key.startswith(prefix):
            return prefix + "WOW6432Node\\" + key[len(prefix):]
        return key

    def reg(self, *args):
        """`reg` in the 64-bit view where there is one, so that WoW64's redirection shows."""
        return ["wine", "reg"] + list(args) + (["/reg:64"] if self.wow64 else [])

    def reg_value(self, key, name, native=False):
        """The data of a REG_SZ value of the program's view (of the 64-bit view's own key
        when `native`) as `reg query` prints it, or None."""
        result = subprocess.run(self.reg("query", key if native else self.key(key), "/v", name), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for line in result.stdout.decode("utf-8", "replace").replace("\r", "").splitlines():
            fields = line.split(None, 2)
            if len(fields) == 3 and fields[0] == name and fields[1] == "REG_SZ":
                return fields[2]
        return None

    def reg_set(self, key, name, data):
        subprocess.run(self.reg("add", self.key(key), "/v", name, "/d", data, "/f"), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Publisher:
    """A code-signing certificate made for this test, and osslsigncode to sign with it."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.key = os.path.join(folder, "publisher.key")
        self.cert = os.path.join(folder, "publisher.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
                        "-out", self.cert, "-days", "2", "-subj", "/CN=Halvex E2E Publisher",
                        "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(self.cert) as f:
            der = ssl.PEM_cert_to_DER_cert(f.read())
        self.thumbprint = hashlib.sha256(der).hexdigest()

    def sign(self, unsigned, signed):
        subprocess.run(["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-n", "halvex e2e",
                        "-in", unsigned, "-out", signed], check=True, stdout=subprocess.DEVNULL)


class WinScenario:
    """One test's world: an X server, a Wine prefix, a package folder, the program's folder
    with the program, its catalogue, language texts, title picture and pinned publishers."""

    def __init__(self, args, name):
        e2e.require_tools("Xvfb", "xdotool", "xwininfo", "nginx", "import", "wine", "openssl", "osslsigncode")
        self.args = args
        self.root = args.run_dir or e2e.temp_folder(name)
        self.servers = []
        self.process = None
        self.prefix = None
        self.display = e2e.Display().start()
        try:
            self.prefix = WinePrefix(os.path.join(self.root, "prefix"), self.display, args.source)
        except BaseException:
            self.display.stop()
            raise
        self.publisher = Publisher(os.path.join(self.root, "publisher"))
        self.packs = e2e.PackageSet(args.pack, os.path.join(self.root, "server"), minisign=False)
        self.app_dir = os.path.join(self.root, "app")
        self.work = "C:\\halvex work"  # a blank in the working folder, as users have them
        self.mark = 0
        os.makedirs(self.app_dir)
        shutil.copy(args.program, os.path.join(self.app_dir, "halvexupdate.exe"))
        with open(os.path.join(self.app_dir, "trusted-publishers.txt"), "w") as f:
            f.write(self.publisher.thumbprint + "\n")

    def source(self, key, files):
        """A plug-in's source folder: {relative path: bytes, or the path of a file to copy}."""
        folder = os.path.join(self.root, "sources", key)
        for relative, content in files.items():
            path = os.path.join(folder, *relative.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if isinstance(content, bytes):
                with open(path, "wb") as f:
                    f.write(content)
            else:
                shutil.copy(content, path)
        return folder

    def signed(self, path, name):
        out = os.path.join(self.root, "signed", name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        self.publisher.sign(path, out)
        return out

    def catalogue(self, *plugins):
        for plugin in plugins:
            self.packs.add(plugin)
        shutil.copy(self.packs.catalogue, os.path.join(self.app_dir, "action.xml"))
        for name in ("title.bmp", "language.xml"):
            shutil.copy(os.path.join(self.args.source, "demo", name), self.app_dir)

    def serve(self):
        server = e2e.Nginx(os.path.join(self.root, "nginx-%d" % len(self.servers)), self.packs.packages)
        self.servers.append(server)
        return server.start()

    def start(self, base, language="zh_CN/a/b"):
        self.run_program(os.path.join(self.app_dir, "halvexupdate.exe"), [base, language, self.work, ""], self.app_dir)

    def run_program(self, program, args, folder, env=None):
        self.stderr = open(os.path.join(self.root, "program.stderr"), "wb")
        self.process = subprocess.Popen(["wine", program] + args, cwd=folder, env=env or self.prefix.env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)

    def log_path(self):
        if self.work is None:  # the offline copy's: in the documents folder, wherever Wine keeps it
            found = glob.glob(os.path.join(self.prefix.drive_c, "users", "*", "*Documents", "halvex directory", "log",
                                           "halvexupdate.log"))
            return found[0] if found else os.path.join(self.root, "no offline log yet")
        return self.prefix.path(self.work + "\\log\\halvexupdate.log")

    def log(self):
        return e2e.read_log(self.log_path())

    def press(self, window, point):
        self.mark = len(self.log()) if os.path.exists(self.log_path()) else 0
        self.display.click(window, *point)

    def wait_run_end(self, results, timeout=120):
        def done():
            messages = self.log()[self.mark:]
            return all(e2e.log_has(messages, "the activex(%s) update" % key) for key in results)

        e2e.wait_for(done, timeout, "the outcome of " + ", ".join(results))
        self.display.wait_no_other(timeout, "the progress dialog to close")

    def installed(self, key, relative):
        return self.prefix.path(SETUP_PATH + "\\" + key + "\\" + relative.replace("/", "\\"))

    def close(self):
        window = self.display.wait_main_window()
        self.display.click(window, *e2e.main_close_button(window))
        try:
            code = self.process.wait(30)
        except subprocess.TimeoutExpired:
            raise e2e.Failure("the program did not end after its close button")
        check(code == 0, "the program ended with %d" % code)

    def report(self):
        if self.prefix and os.path.exists(self.log_path()):
            print("--- run log:\n" + "\n".join(self.log()))

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for server in self.servers:
            server.stop()
        if self.prefix:
            self.prefix.stop()
        self.display.stop()


def check_log_bytes(path):
    """The run log as the Windows program writes it: UTF-16LE without a byte-order mark,
    each line ended by one line feed and no carriage return, the banner first."""
    with open(path, "rb") as f:
        data = f.read()
    check(data.startswith("[]:[".encode("utf-16-le")), "the run log does not begin with a line prefix: %r" % data[:16])
    check("\r".encode("utf-16-le") not in data, "a carriage return in the run log")
    messages = e2e.read_log(path)
    check(messages[:1] == ["#" * 62] and messages[2:3] == ["#" * 62], "no banner: %r" % messages[:3])
    check(messages[1].startswith("#" * 11) and messages[1].endswith(" " + "#" * 29), "banner: %r" % messages[1])


# --- The cases -------------------------------------------------------------------------

def case_typical_run(s):
    """A compulsory document control out of date (a COM server), a compulsory wizard with a
    pinned signed setup program, an optional tool with an unsigned one; tick, start: the
    files land under the install root, the two good plug-ins are recorded, the COM server
    is registered by regsvr32, the signed setup program ran with its parameters, the
    unsigned one never ran and its plug-in failed."""
    office = s.source("office", {
        "readme.txt": os.path.join(s.args.source, "demo", "plugins", "office", "readme.txt"),
        "templates/letter.txt": os.path.join(s.args.source, "demo", "plugins", "office", "templates", "letter.txt"),
        "bin/officectl.dll": s.signed(s.args.com_server, "officectl.dll"),
        "halvexofficectl.txt": b"for the system folder\n",
    })
    wizard = s.source("wizard", {"setup.exe": s.signed(s.args.setup_program, "setup.exe"), "wizard.txt": b"wizard\n",
                                 "说明.txt": b"a name beyond the ANSI code page\n"})
    rogue = s.source("rogue", {"setup.exe": s.args.setup_program})
    s.catalogue(
        e2e.Plugin("office", office, version="2.1.0", install=1, update=1, type_=2, register=["bin/officectl.dll"],
                   name="文档控件", system32=["halvexofficectl.txt"]),
        e2e.Plugin("wizard", wizard, version="1.2.0", install=1, update=1, run=["setup.exe=/quiet /lang:zh false"],
                   name="设置向导"),
        e2e.Plugin("rogue", rogue, version="0.1.0", install=2, update=2, run=["setup.exe=/quiet"], name="未签名工具"))
    s.prefix.reg_set(PLUGIN_KEY, "setup_path", SETUP_PATH)
    s.prefix.reg_set(PLUGIN_KEY + "\\office", "version", "2.0.0")
    base = s.serve().base
    s.start(base)

    window = s.display.wait_main_window(60)
    # The Windows window has the Linux one's size: 600 wide, three rows of 34 below the strips.
    check((window.width, window.height) == (600, 34 * 3 + 108), "main window %r" % window)
    check(e2e.log_has(s.log(), "the ini file pharse success"), "the manifests were not fetched at start")
    s.display.click(window, *e2e.row_check_box(window, 2, "select", 0))
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["office", "wizard", "rogue"])

    messages = s.log()
    for key in ("office", "wizard"):
        check(e2e.log_has(messages, "the activex(%s) update success" % key), key + " failed:\n" + "\n".join(messages))
    check(e2e.log_has(messages, "the activex(rogue) update failed"), "the unsigned plug-in did not fail")
    check(e2e.log_has(messages, "run failed!"), "the unsigned setup program was not refused")
    for key, relative in (("office", "bin/officectl.dll"), ("office", "readme.txt"), ("office", "templates/letter.txt"),
                          ("wizard", "setup.exe"), ("wizard", "wizard.txt"), ("wizard", "说明.txt")):
        check(os.path.isfile(s.installed(key, relative)), "not installed: %s\\%s" % (key, relative))

    versions = {key: s.prefix.reg_value(PLUGIN_KEY + "\\" + key, "version") for key in ("office", "wizard", "rogue")}
    check(versions == {"office": "2.1.0", "wizard": "1.2.0", "rogue": None}, "recorded: %r" % versions)
    # The system folder's file lands in the 32-bit program's system folder (SysWOW64 under
    # WoW64, never the 64-bit one); the records in its registry view alone.
    check(os.path.isfile(s.prefix.path(s.prefix.system_folder() + "\\halvexofficectl.txt")),
          "not in the system folder %s: halvexofficectl.txt" % s.prefix.system_folder())
    if s.prefix.wow64:
        check(not os.path.exists(s.prefix.path("C:\\windows\\system32\\halvexofficectl.txt")),
              "the 32-bit program wrote into the 64-bit system folder")
        check(s.prefix.reg_value(PLUGIN_KEY + "\\office", "version", native=True) is None,
              "a record in the 64-bit registry view")

    # regsvr32 is started and not waited for: its record comes when it comes.
    registered = e2e.wait_for(lambda: s.prefix.reg_value(COM_SERVER_KEY, "Registered"), 20,
                              "the registration of officectl.dll")
    check(registered.lower() == (SETUP_PATH + "\\office\\bin\\officectl.dll").lower(), "registered: " + registered)

    # Its command line: the installed path, then the parameters (the trailing " false"
    # only hides its window).
    ran = e2e.read_text(s.installed("wizard", "setup.exe.ran"))
    program = '"%s\\wizard\\setup.exe"' % SETUP_PATH
    check(ran.startswith(program) and ran[len(program):].strip() == "/quiet /lang:zh",
          "the setup program's command line: %r" % ran)
    check(not os.path.exists(s.installed("rogue", "setup.exe.ran")), "the unsigned setup program ran")

    check_log_bytes(s.log_path())
    s.close()


def case_refused_code_chosen_again(s):
    """An optional plug-in with an unsigned setup program and COM server, ticked and started
    on two starts of the program: each time its files are fetched and refused, nothing of
    it lands, runs, is registered or recorded, and its row is not relabelled "已安装"."""
    rogue = s.source("rogue", {"setup.exe": s.args.setup_program, "bin/rogue.dll": s.args.com_server,
                               "readme.txt": b"rogue\n"})
    s.catalogue(e2e.Plugin("rogue", rogue, version="0.1.0", run=["setup.exe=/quiet"], register=["bin/rogue.dll"],
                           name="未签名工具"))
    s.prefix.reg_set(PLUGIN_KEY, "setup_path", SETUP_PATH)
    base = s.serve().base
    for start in (1, 2):
        s.start(base)
        window = s.display.wait_main_window(60)
        before = s.display.pixels(window, *e2e.row_install_button_rect(window, 0, "select", 0))
        s.display.click(window, *e2e.row_check_box(window, 0, "select", 0))
        s.press(window, e2e.main_start_button(window))
        s.wait_run_end(["rogue"])
        messages = s.log()[s.mark:]
        e2e.check_in_order(messages, [" begin to update the activex(rogue)", "run failed!",
                                      "the activex(rogue) update failed"])
        for name in ("setup.exe", "rogue.dll"):
            check(e2e.log_has(messages, "file(%s) download success!" % name),
                  "start %d did not fetch %s" % (start, name))
        check(not e2e.log_has(messages, "copy success"), "start %d copied a file of the refused plug-in" % start)
        check(s.prefix.reg_value(PLUGIN_KEY + "\\rogue", "version") is None, "start %d recorded rogue" % start)
        landed = [name for name in ("setup.exe", "bin/rogue.dll", "readme.txt", "setup.exe.ran")
                  if os.path.exists(s.installed("rogue", name))]
        check(not landed, "start %d: in place after the refusal: %r" % (start, landed))
        check(s.prefix.reg_value(COM_SERVER_KEY, "Registered") is None, "start %d registered rogue.dll" % start)
        after = s.display.pixels(window, *e2e.row_install_button_rect(window, 0, "select", 0))
        check(after == before, "start %d relabelled the row" % start)
        s.close()


def case_offline_copy(s):
    """The program copied as OfflineSetup.exe into a package folder and started there
    without arguments: it installs from the folder beside it, with no server, after the
    install root is chosen; its run log is in the documents folder."""
    notes = s.source("notes", {"notes.txt": b"offline\n", "doc/guide.txt": b"guide\n"})
    s.catalogue(e2e.Plugin("notes", notes, version="1.4.0", install=1, update=1, name="离线插件"))
    folder = s.packs.packages
    for name in ("action.xml", "language.xml", "title.bmp"):
        shutil.copy(os.path.join(s.app_dir, name), folder)
    shutil.copy(s.args.program, os.path.join(folder, "OfflineSetup.exe"))
    s.work = None
    s.run_program(os.path.join(folder, "OfflineSetup.exe"), [], folder)

    window = s.display.wait_main_window(60)
    e2e.wait_for(lambda: os.path.exists(s.log_path()), 10, "the offline run log")
    s.press(window, e2e.main_start_button(window))
    dialog = s.display.wait_other(what="the install path dialog")
    s.display.click(dialog, *dialog.point(*e2e.SETUP_PATH_OK))
    s.wait_run_end(["notes"])

    check(e2e.log_has(s.log(), "the activex(notes) update success"), "notes failed:\n" + "\n".join(s.log()))
    for relative in ("notes.txt", "doc/guide.txt"):
        check(os.path.isfile(s.installed("notes", relative)), "not installed: notes\\" + relative)
    check(s.prefix.reg_value(PLUGIN_KEY + "\\notes", "version") == "1.4.0", "the version was not recorded")
    check(s.prefix.reg_value(PLUGIN_KEY, "setup_path") == SETUP_PATH, "the install root was not recorded")
    check_log_bytes(s.log_path())
    s.close()


def case_unattended_run(s):
    """"/quiet" under Wine: no window ever shows; the compulsory plug-in, whose signed
    setup program asks for a restart, and the optional one named are installed in the
    root "/root" makes, the optional one not named is not; the "/log" file holds the run
    log's lines and the outcome; the exit code is 3010. "/?" prints the usage."""
    wizard = s.source("wizard", {"setup.exe": s.signed(s.args.setup_program, "setup.exe")})
    notes = s.source("notes", {"notes.txt": b"notes\n"})
    other = s.source("other", {"other.txt": b"other\n"})
    s.catalogue(
        e2e.Plugin("wizard", wizard, version="1.2.0", install=1, update=1, run=["setup.exe=/exit:3010 false"],
                   name="设置向导"),
        e2e.Plugin("notes", notes, version="1.0.0", install=2, update=2, name="笔记"),
        e2e.Plugin("other", other, version="1.0.0", install=2, update=2, name="其他"))
    base = s.serve().base
    program = os.path.join(s.app_dir, "halvexupdate.exe")
    # The usage reaches the standard output the program was given, with the Windows codes.
    usage = subprocess.run(["wine", program, "/?"], cwd=s.app_dir, env=s.prefix.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=60)
    text = usage.stdout.decode("utf-8", "replace")
    check(usage.returncode == 0 and " 3010  done, restart needed" in text and " 1618  another copy runs" in text,
          "the usage: %d %r" % (usage.returncode, text))
    s.run_program(program,
                  ["/quiet", "/norestart", "/log", "C:\\deploy.log", "/root", "C:\\Program Files", "/plugins",
                   "notes", base, "zh_CN/a/b", s.work, ""], s.app_dir)
    seen = []
    while s.process.poll() is None:
        seen += s.display.windows()
    # Wine hands the Windows exit code to Linux as an exit status, which keeps 8 bits; the
    # whole code is in the outcome line below.
    code = s.process.wait()
    check(code == 3010 & 0xFF, "exit code %d" % code)
    check(not seen, "a window showed: %r" % seen)

    messages = s.log()
    for key in ("wizard", "notes"):
        check(e2e.log_has(messages, "the activex(%s) update success" % key), key + " failed:\n" + "\n".join(messages))
    check(not e2e.log_has(messages, "activex(other)"), "the plug-in not named was installed")
    check(os.path.isfile(s.installed("wizard", "setup.exe.ran")), "the setup program did not run")
    check(os.path.isfile(s.installed("notes", "notes.txt")), "not installed: notes\\notes.txt")
    versions = {key: s.prefix.reg_value(PLUGIN_KEY + "\\" + key, "version") for key in ("wizard", "notes", "other")}
    check(versions == {"wizard": "1.2.0", "notes": "1.0.0", "other": None}, "recorded: %r" % versions)
    check(s.prefix.reg_value(PLUGIN_KEY, "setup_path") == SETUP_PATH, "the install root was not recorded")

    copy = e2e.read_text(s.prefix.path("C:\\deploy.log")).splitlines()
    check(messages == [line.split(" --- ", 1)[1] for line in copy[:len(messages)]],
          "the /log file differs from the run log:\n" + "\n".join(copy))
    check(copy[-1].endswith("unattended run ended: done, restart needed, exit code 3010"), "last line: %r" % copy[-1:])
    check_log_bytes(s.log_path())


def case_msi_pinned_publishers(s):
    """The program as its Windows Installer package installs it trusts the publishers the
    package's TRUSTEDPUBLISHERS names: pinned to a stranger, the signed setup program is
    refused and the unattended run fails; installed again pinned to its publisher, the
    same run installs the plug-in."""
    e2e.require_tools("wixl")
    check(s.args.publishers_action is not None, "--publishers-action names the package's custom actions")
    stage = os.path.join(s.root, "stage")
    os.makedirs(stage)
    shutil.copy(s.args.program, os.path.join(stage, "halvexupdate.exe"))
    with open(os.path.join(stage, "README.txt"), "w") as f:
        f.write("halvexupdate\n")
    msi = os.path.join(s.root, "halvexupdate.msi")
    subprocess.run([os.path.join(s.args.source, "packaging", "windows", "make-msi.sh"), stage, s.args.publishers_action,
                    "1.0.0", msi], check=True, stdout=subprocess.DEVNULL)
    wizard = s.source("wizard", {"setup.exe": s.signed(s.args.setup_program, "setup.exe")})
    s.catalogue(e2e.Plugin("wizard", wizard, version="1.2.0", install=1, update=1, run=["setup.exe=/quiet false"],
                           name="设置向导"))
    base = s.serve().base
    msi_path = "Z:" + msi.replace("/", "\\")

    def msiexec(*args):
        code = subprocess.call(["wine", "msiexec"] + list(args), env=s.prefix.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        check(code == 0, "msiexec %s ended with %d" % (" ".join(args), code))

    # A 32-bit package installs into the 32-bit program folder of a 64-bit system.
    program_files = "C:\\Program Files (x86)" if s.prefix.wow64 else "C:\\Program Files"
    # Wine passes on the low 8 bits of the Windows exit code.
    for pinned, code, ran in (("0" * 64, 1603 & 0xFF, False), (s.publisher.thumbprint, 0, True)):
        msiexec("/i", msi_path, "/qn", "TRUSTEDPUBLISHERS=" + pinned)
        s.run_program(program_files + "\\halvexupdate\\halvexupdate.exe",
                      ["/quiet", "/root", "C:\\Program Files", base, "zh_CN/a/b", s.work, ""], s.app_dir)
        check(s.process.wait(120) == code, "pinned %s: exit code %d, expected %d" % (pinned, s.process.returncode, code))
        check(os.path.isfile(s.installed("wizard", "setup.exe.ran")) == ran,
              "pinned %s: the signed setup program %s" % (pinned, "did not run" if ran else "ran"))
        msiexec("/x", msi_path, "/qn")
        # The refused round leaves the plug-in's copied files, which the next run would
        # find current and not run again: each round starts without them.
        shutil.rmtree(s.prefix.path(SETUP_PATH + "\\wizard"), ignore_errors=True)


def case_planted_dlls(s):
    """A DLL under the name of each system DLL the program binds late, beside the program and
    in the current folder, with Wine told to prefer such a DLL to its own as Windows would
    (WINEDLLOVERRIDES=NAME=n,b): none of them loads, and the program still downloads (WinINet),
    checks a signature (Authenticode and its certificates) and shows its window (the common
    controls), registering a signed COM server."""
    office = s.source("office", {"bin/officectl.dll": s.signed(s.args.com_server, "officectl.dll")})
    s.catalogue(e2e.Plugin("office", office, version="2.1.0", install=1, update=1, type_=2,
                           register=["bin/officectl.dll"], name="文档控件"))
    s.prefix.reg_set(PLUGIN_KEY, "setup_path", SETUP_PATH)
    program_dir = os.path.join(s.root, "program")
    os.makedirs(program_dir)
    for name in ("halvexupdate.exe", "trusted-publishers.txt"):
        shutil.move(os.path.join(s.app_dir, name), program_dir)
    planted = []
    for folder in (program_dir, s.app_dir):
        for dll in s.args.planted_dll:
            shutil.copy(dll, folder)
            planted.append(os.path.join(folder, os.path.basename(dll)))
    names = ",".join(os.path.splitext(os.path.basename(dll))[0] for dll in s.args.planted_dll)
    env = dict(s.prefix.env, WINEDLLOVERRIDES="mscoree,mshtml=;%s=n,b" % names)
    base = s.serve().base
    # The current folder (catalogue, texts, title picture) is not the program's folder.
    s.run_program(os.path.join(program_dir, "halvexupdate.exe"), [base, "zh_CN/a/b", s.work, ""], s.app_dir, env)

    window = s.display.wait_main_window(60)
    s.press(window, e2e.main_start_button(window))
    s.wait_run_end(["office"])
    check(e2e.log_has(s.log(), "the activex(office) update success"), "office failed:\n" + "\n".join(s.log()))
    registered = e2e.wait_for(lambda: s.prefix.reg_value(COM_SERVER_KEY, "Registered"), 20,
                              "the registration of officectl.dll")
    check(registered.lower() == (SETUP_PATH + "\\office\\bin\\officectl.dll").lower(), "registered: " + registered)
    s.close()
    loaded = [path for path in planted if os.path.exists(path + ".loaded")]
    check(not loaded, "planted DLLs were loaded: %r" % loaded)


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--com-server", required=True)
    parser.add_argument("--setup-program", required=True)
    parser.add_argument("--planted-dll", action="append", default=[],
                        help="a DLL to plant beside the program and in its current folder (repeatable)")
    parser.add_argument("--source", required=True)
    parser.add_argument("--publishers-action", help="the Windows Installer package's custom actions (publishers_action.dll)")
    parser.add_argument("--run-dir", help="the folder to work in (default: a new temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    for name in ("program", "pack", "com_server", "setup_program", "source", "publishers_action"):
        if getattr(args, name) is not None:
            setattr(args, name, os.path.abspath(getattr(args, name)))
    args.planted_dll = [os.path.abspath(dll) for dll in args.planted_dll]

    return e2e.run_case(args, lambda: WinScenario(args, "win-" + args.case), CASES[args.case])

if __name__ == "__main__":
    sys.exit(main())
