#!/usr/bin/env python3
"""The Debian package of the Linux form: made by scripts/package-linux.sh (which checks it
with lintian), installed into a clean root with dpkg --root, its files where Debian puts
them; the installed program run unattended (/quiet) against nginx on 127.0.0.1, with
plug-ins packed by the installed halvex-pack, signed by a key placed in the packaged
trusted-keys folder and read back with the installed halvex-reg; then the package purged,
leaving nothing of it in the root.

    deb_test.py --build LINUX_BUILD_DIR --source REPOSITORY [--machine halvex-test-machine]

The unattended run is skipped, saying so, only when the program's usage (/?) names no
/quiet. Every location written is in one temporary folder.
"""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import halvex_e2e as e2e  # noqa: E402
from halvex_e2e import check  # noqa: E402

INSTALL_ROOT = "C:\\Halvex\\RUDorezod"

# The package's files, each with the mode it must have.
PACKAGED = [
    ("usr/bin/halvexupdate", 0o755),
    ("usr/bin/halvex-pack", 0o755),
    ("usr/bin/halvex-reg", 0o755),
    ("usr/share/applications/halvexupdate.desktop", 0o644),
    ("usr/share/icons/hicolor/32x32/apps/halvexupdate.png", 0o644),
    ("usr/share/man/man1/halvexupdate.1.gz", 0o644),
    ("usr/share/man/man1/halvex-pack.1.gz", 0o644),
    ("usr/share/man/man1/halvex-reg.1.gz", 0o644),
    ("usr/share/doc/halvexupdate/copyright", 0o644),
    ("usr/share/doc/halvexupdate/changelog.gz", 0o644),
]


def run(*command, **kwargs):
    result = subprocess.run(list(command), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True, **kwargs)
    check(result.returncode == 0, "%s ended with %d:\n%s" % (" ".join(command), result.returncode, result.stdout[-4000:]))
    return result.stdout


def dpkg(root, *args):
    # No maintainer scripts and no dependencies inside the clean root: the programs run
    # on this machine's libraries.
    return run("dpkg", "--root=" + root, "--force-depends", "--force-not-root", *args)


def clean_root(root):
    for folder in ("info", "updates"):
        os.makedirs(os.path.join(root, "var", "lib", "dpkg", folder))
    open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()


def files_outside_dpkg(root):
    found = []
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative == os.path.join("var", "lib", "dpkg") or relative.startswith(os.path.join("var", "lib", "dpkg") + os.sep):
            continue
        found += [os.path.join(relative, name) for name in files]
        found += [os.path.join(relative, name) for name in dirs if not os.listdir(os.path.join(folder, name))]
    return sorted(found)


def check_package(deb, root):
    fields = run("dpkg-deb", "--field", deb, "Package", "Depends")
    depends = fields.split("Depends:", 1)[1]
    # The libraries the programs link come from dpkg-shlibdeps, each a package of this machine.
    for library in ("libcurl4", "libsqlite3-0", "libsodium23", "libxml2", "libcairo2"):
        check(library + " " in depends or library + "," in depends, "Depends lacks %s: %s" % (library, depends))
    for relative, mode in PACKAGED:
        path = os.path.join(root, relative)
        check(os.path.isfile(path), "not installed: /" + relative)
        check(os.stat(path).st_mode & 0o7777 == mode, "/%s has mode %o" % (relative, os.stat(path).st_mode & 0o7777))
    check(os.path.isdir(os.path.join(root, "etc", "halvex", "trusted-keys")), "no /etc/halvex/trusted-keys")
    for page in ("halvexupdate", "halvex-pack", "halvex-reg"):
        with gzip.open(os.path.join(root, "usr", "share", "man", "man1", page + ".1.gz"), "rt") as f:
            text = f.read()
        check(text.startswith(".TH " + page.upper() + " 1 "), "%s.1 is not its manual page" % page)
        check("@VERSION@" not in text, "%s.1 keeps its version placeholder" % page)
    with gzip.open(os.path.join(root, "usr", "share", "man", "man1", "halvexupdate.1.gz"), "rt") as f:
        page = f.read()
    for code in ("0", "1", "2", "3", "4", "10"):
        check("\n.B " + code + "\n" in page, "halvexupdate.1 does not list exit code " + code)


def quiet_supported(program, machine):
    result = subprocess.run([program, "/?"], env=dict(machine.env, HALVEX_GUI="headless", HALVEX_HEADLESS_STALL_SECONDS="2"),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    return "/quiet" in result.stdout.decode("utf-8", "replace")


def quiet_run(args, root, temp):
    """The installed program, unattended: the compulsory plug-in and the one named, into
    the install root given, every step in the log file given, exit code 0."""
    packs = e2e.PackageSet(os.path.join(root, "usr", "bin", "halvex-pack"), os.path.join(temp, "server"))
    trusted = os.path.join(root, "etc", "halvex", "trusted-keys")
    shutil.copy(os.path.join(packs.trusted, "test.pub"), trusted)
    machine = e2e.Machine(os.path.join(temp, "machine"), None, trusted, args.source)
    program = os.path.join(root, "usr", "bin", "halvexupdate")
    if not quiet_supported(program, machine):
        print("SKIPPED: the unattended run: this halvexupdate's usage (/?) names no /quiet")
        os.remove(os.path.join(trusted, "test.pub"))
        return
    demo = os.path.join(args.source, "demo")
    for plugin in (e2e.Plugin("office", os.path.join(demo, "plugins", "office"), version="2.1.0", install=1, update=1,
                              register=["bin/officectl.dll"]),
                   e2e.Plugin("erweima", os.path.join(demo, "plugins", "erweima"), version="1.0.3"),
                   e2e.Plugin("wizard", os.path.join(demo, "plugins", "wizard"), version="1.0.0")):
        packs.add(plugin)
    app = os.path.join(temp, "app")
    os.makedirs(app)
    shutil.copy(packs.catalogue, os.path.join(app, "action.xml"))
    shutil.copy(os.path.join(demo, "language.xml"), app)
    shutil.copy(os.path.join(demo, "title.bmp"), app)
    server = e2e.Nginx(os.path.join(temp, "nginx"), packs.packages).start()
    log = os.path.join(temp, "unattended.log")
    try:
        result = subprocess.run([program, "/quiet", "/log", log, "/root", "C:\\Halvex", "/plugins", "erweima",
                                 server.base, "zh_CN/", os.path.join(temp, "work"), ""],
                                cwd=app, env=machine.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    finally:
        server.stop()
    output = result.stdout.decode("utf-8", "replace")
    check(result.returncode == 0, "halvexupdate /quiet ended with %d:\n%s" % (result.returncode, output[-3000:]))
    # /root DIR stands for DIR chosen in the install path dialog: the plug-ins go below DIR\RUDorezod.
    for key, relative in (("office", "bin/officectl.dll"), ("erweima", "qrcode.js")):
        check(os.path.isfile(machine.path(INSTALL_ROOT + "\\" + key + "\\" + relative.replace("/", "\\"))),
              "%s not installed under %s" % (key, INSTALL_ROOT))
    check(not os.path.exists(machine.path(INSTALL_ROOT + "\\wizard")), "the plug-in not named was installed")
    versions = e2e.recorded_versions(run(os.path.join(root, "usr", "bin", "halvex-reg"), "dump", env=machine.env))
    check(versions == {"office": "2.1.0", "erweima": "1.0.3"}, "recorded: %r" % versions)
    log_text = e2e.read_text(log)
    for key in ("office", "erweima"):
        check("the activex(%s) update success" % key in log_text, "the log file lacks %s's outcome:\n%s" % (key, log_text))
    check("exit code 0" in log_text.splitlines()[-1], "the log file does not end in the outcome:\n%s" % log_text[-2000:])
    # The publishers' key is the administrator's file, not the package's: it goes before
    # the package does, so that the root can be seen to hold nothing afterwards.
    os.remove(os.path.join(trusted, "test.pub"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--machine")
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    e2e.private_machine(args.machine)
    e2e.require_tools("dpkg", "dpkg-deb", "lintian", "nginx", "minisign")
    temp = tempfile.mkdtemp(prefix="halvex-deb-")
    try:
        out = os.path.join(temp, "dist")
        deb = run(os.path.join(args.source, "scripts", "package-linux.sh"), args.build, out).strip().splitlines()[-1]
        root = os.path.join(temp, "root")
        clean_root(root)
        dpkg(root, "--install", deb)
        check_package(deb, root)
        quiet_run(args, root, temp)
        dpkg(root, "--purge", "halvexupdate")
        left = files_outside_dpkg(root)
        check(left == [], "the purge left: %r" % left)
        check("halvexupdate" not in dpkg(root, "--list"), "dpkg still lists the package")
        print("the .deb: passed")
        return 0
    except e2e.Skipped as skipped:
        print("SKIPPED: %s" % skipped)
        return e2e.SKIP
    finally:
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
