"""Builds the Debian package with cpack into a folder of the build tree and
reads it back with dpkg-deb:

- its files are those `cmake --install` puts at the prefix (the same
  names, links and executables), the GNUstep defaults a conffile;
- its dependencies name the Debian packages the system needs at run time:
  the libraries' packages (dpkg-shlibdeps) and the back end, python3, perl
  and tclsh, each a package or a virtual package this machine has.

Arguments: the top of the source tree, the build tree, the layout file the
build wrote, a folder to work in."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_install  # noqa: E402

# Packages the system needs at run time, found in Depends.
NEEDED = ["libgnustep-base1.28", "libgnustep-gui0.29", "libobjc4", "libffi8", "libtcl8.6",
          "libpython3.11", "libperl5.36", "gnustep-back0.29", "python3", "tcl8.6"]


def output(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          check=True).stdout


def build_package(build, work):
    """The .deb that cpack writes into the work folder."""
    if os.path.lexists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    done = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                           "-B", work, "-D", "CPACK_OUTPUT_FILE_PREFIX=" + work],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    debs = glob.glob(os.path.join(work, "kel_*.deb"))
    if done.returncode != 0 or len(debs) != 1:
        raise SystemExit("cpack failed:\n" + done.stdout)
    return debs[0]


def package_entries(deb):
    """Path -> (kind, mode) of the package's entries but its folders."""
    entries = {}
    for line in output("dpkg-deb", "--contents", deb).splitlines():
        mode, _owner, _size, _date, _time, rest = line.split(None, 5)
        name = rest.split(" -> ")[0]
        if mode.startswith("d"):
            continue
        kind = mode[0]
        entries[name[1:] if name.startswith("./") else name] = (
            kind, kind == "-" and "x" in mode[1:4])
    return entries


def tree_entries(root):
    """The same for an installed tree."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if name in dirs and not os.path.islink(path):
                continue
            kind = "l" if os.path.islink(path) else "-"
            entries["/" + os.path.relpath(path, root)] = (
                kind, kind == "-" and os.access(path, os.X_OK))
    return entries


def known_package(name, provided):
    if name in provided:
        return True
    return subprocess.run(["dpkg-query", "-W", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main(top, build, layout_file, work):
    with open(layout_file, encoding="utf-8") as f:
        layout = json.load(f)
    failures = 0
    deb = build_package(os.path.abspath(build), os.path.join(work, "package"))
    print("built", os.path.basename(deb))

    root = os.path.join(work, "root")
    check_install.install(os.path.abspath(build), root)
    installed, packaged = tree_entries(root), package_entries(deb)
    for path in sorted(set(installed) | set(packaged)):
        if path not in packaged:
            print("installed, not in the package: " + path)
        elif path not in installed:
            print("in the package, not installed: " + path)
        elif packaged[path] != installed[path]:
            print("%s: %s in the package, %s installed" % (path, packaged[path], installed[path]))
        else:
            continue
        failures += 1
    print("%d files compared" % len(packaged))

    fields = output("dpkg-deb", "--field", deb, "Package", "Version", "Architecture", "Depends")
    print(fields, end="")
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    names = set()
    for item in (depends.group(1) if depends else "").split(","):
        for alternative in item.split("|"):
            names.add(alternative.strip().split(" ")[0])
    provided = set()
    for line in output("dpkg-query", "-W", "-f", "${Provides}\n").splitlines():
        provided.update(p.strip().split(" ")[0] for p in line.split(",") if p.strip())
    for name in NEEDED:
        if name not in names:
            print("Depends lacks " + name)
            failures += 1
    if not any(n.startswith("perlapi-") for n in names):
        print("Depends lacks the perl API")
        failures += 1
    for name in sorted(names):
        if not known_package(name, provided):
            print("Depends names %s, which is no package here" % name)
            failures += 1
    if not re.search(r"^Package: kel$", fields, re.M):
        print("the package is not named kel")
        failures += 1

    if layout["palette"] and layout["gnustep_defaults"]:
        conffiles = output("dpkg-deb", "--info", deb, "conffiles")
        if layout["gnustep_defaults"] + "/KelPalette.plist" not in conffiles.split():
            print("conffiles: " + conffiles)
            failures += 1
    print("%d problems" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
