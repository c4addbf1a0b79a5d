"""Installs the system into a folder of the build tree (DESTDIR) and checks
it as an installed system:

- every deliverable lies where its ecosystem looks;
- no installed file names the build or source tree: no run path, link,
  script or configuration (ELF files are read without their debug
  information, which keeps the compiler's paths), and every run path is
  relative to its file's place and leads to an installed folder;
- the README's quick starts, and the commands it says work once installed,
  run with only the installed prefix's folders on the languages' paths.

Arguments: the top of the source tree, the build tree, the layout file the
build wrote (tests/install/CMakeLists.txt), a folder to work in."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs"))
import run_blocks  # noqa: E402

QUICK_STARTS = ["README.md#Quick start"]


def install(build, root):
    """`cmake --install` of the build tree into root; the run's output."""
    if os.path.lexists(root):
        shutil.rmtree(root)
    env = dict(os.environ, DESTDIR=root)
    done = subprocess.run(["cmake", "--install", build, "--component", "kel"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit("cmake --install failed:\n" + done.stdout)


def expected_files(layout, version):
    """The installed places of the deliverables, relative to the prefix."""
    fw = layout["frameworks"]
    files = ["%s/%s.framework/Versions/A/lib%s.so" % (fw, name, name)
             for name in ("KelCore", "TclNest", "KelTcl", "PyNest", "KelPy", "KelPerl",
                          "MultiScript", "KelWebScript", "KelAppKit", "KelBrowser", "KelMeddle")]
    files += [
        fw + "/KelCore.framework/Resources/KelCore.conmap",
        fw + "/KelTcl.framework/Resources/library/keltcl.tcl",
        fw + "/KelAppKit.framework/Resources/ZNApplication.xib",
        fw + "/KelAppKit.framework/Resources/VantorOmnix.help/Default.html",
        fw + "/KelPerl.framework/Resources/lib/KelPerl.pm",
        layout["tools"] + "/keltclsh",
        layout["apps"] + "/KelShell.app/KelShell",
        layout["apps"] + "/KelShell.app/Resources/Info-gnustep.plist",
        layout["bundles"] + "/KelOmnix.bundle/KelOmnix",
        layout["bundles"] + "/KelMeddle.bundle/KelMeddle",
        layout["python"] + "/KelPy" + layout["python_suffix"],
        layout["python"] + "/AppKit" + layout["python_suffix"],
        layout["perl_lib"] + "/KelPerl.pm",
        layout["perl_arch"] + "/auto/KelPerl/KelPerl.so",
        "%s/KelTcl%s/pkgIndex.tcl" % (layout["tcl"], version),
        layout["man"] + "/mann/keltcl.n",
        layout["man"] + "/man3/KelPerl.3pm",
    ]
    if layout["palette"]:
        palette = layout["palettes"] + "/KelPalette.palette"
        files += [palette + "/KelPalette", palette + "/Resources/palette.table",
                  palette + "/Resources/Standalone.app/Standalone"]
    return files


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def run_paths(path):
    """The RUNPATH and RPATH entries of an ELF file."""
    out = subprocess.run(["readelf", "-d", path], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    paths = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            paths += line.split("[", 1)[1].rsplit("]", 1)[0].split(":")
    return paths


def loaded_bytes(path, scratch):
    """The file's bytes; an ELF file's without its debug information."""
    if not is_elf(path):
        with open(path, "rb") as f:
            return f.read()
    subprocess.run(["objcopy", "--strip-debug", path, scratch], check=True)
    with open(scratch, "rb") as f:
        return f.read()


def check_tree(root, prefix, trees, scratch):
    """Problems of the installed tree: paths naming the trees, bad run paths
    and links."""
    problems = []
    named = [t.encode() for t in trees]
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            where = "/" + os.path.relpath(path, root)
            if os.path.islink(path):
                target = os.readlink(path)
                if os.path.isabs(target) or not os.path.exists(path):
                    problems.append("%s: link to %s" % (where, target))
                continue
            if name in dirs:
                continue
            data = loaded_bytes(path, scratch)
            for tree, text in zip(trees, named):
                if text in data:
                    problems.append("%s names %s" % (where, tree))
            if not is_elf(path):
                continue
            for entry in run_paths(path):
                if entry.startswith("$ORIGIN/"):
                    resolved = os.path.join(folder, entry[len("$ORIGIN/"):])
                elif entry.startswith(prefix + "/"):
                    resolved = root + entry
                else:
                    problems.append("%s: run path %s" % (where, entry))
                    continue
                if not os.path.isdir(resolved):
                    problems.append("%s: run path %s leads nowhere" % (where, entry))
    return problems


def environment(root, layout, work):
    """An environment with nothing but the installed prefix on the paths: the
    languages' folders, the tools, the manual pages, and a GNUstep
    configuration whose Local domain is the installed domain."""
    prefix = root + layout["prefix"]
    library = os.path.dirname(prefix + "/" + layout["frameworks"])
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    # GNUstep reads the system-wide defaults (GlobalDefaults) beside its
    # configuration file: the installed ones, when there are any.
    defaults = layout["gnustep_defaults"]
    conf_dir = os.path.dirname(root + defaults) if defaults else os.path.join(work, "etc")
    os.makedirs(conf_dir, exist_ok=True)
    conf = os.path.join(conf_dir, "GNUstep.conf")
    with open(conf, "w") as f:
        f.write("GNUSTEP_USER_DEFAULTS_DIR=%s/Defaults\n" % home)
        f.write("GNUSTEP_USER_DIR_LIBRARY=%s/Library\n" % home)
        f.write("GNUSTEP_USER_CONFIG_FILE=%s/user.conf\n" % home)
        f.write("GNUSTEP_LOCAL_LIBRARY=%s\n" % library)
        f.write("GNUSTEP_LOCAL_APPS=%s/%s\n" % (prefix, layout["apps"]))
        f.write("GNUSTEP_LOCAL_TOOLS=%s/%s\n" % (prefix, layout["tools"]))
        f.write("GNUSTEP_LOCAL_DOC_MAN=%s/%s\n" % (prefix, layout["man"]))
    return {
        "PATH": "%s/%s:/usr/bin:/bin" % (prefix, layout["tools"]),
        "HOME": home,
        "LANG": "C.UTF-8",
        "GNUSTEP_CONFIG_FILE": conf,
        "PYTHONPATH": "%s/%s" % (prefix, layout["python"]),
        "PERL5LIB": "%s/%s:%s/%s" % (prefix, layout["perl_arch"], prefix, layout["perl_lib"]),
        "TCLLIBPATH": "%s/%s" % (prefix, layout["tcl"]),
        "MANPATH": "%s/%s:" % (prefix, layout["man"]),
    }


def installed_commands(prefix, layout, version):
    """The commands that work once installed, with what each must print."""
    return [
        ("/usr/bin/python3 -c 'import KelPy, AppKit; print(KelPy.obj([1, 2]).count())'", "2\n"),
        ("/usr/bin/perl -MKelPerl -e 'print NSArray->arrayWithObject_(1)->count, qq{\\n}'",
         "1\n"),
        ("echo 'puts [package require KelTcl]' | tclsh8.6", version + "\n"),
        ("command -v keltclsh", "%s/%s/keltclsh\n" % (prefix, layout["tools"])),
        ("man -w keltcl", "%s/%s/mann/keltcl.n\n" % (prefix, layout["man"])),
        ("man -w KelPerl", "%s/%s/man3/KelPerl.3pm\n" % (prefix, layout["man"])),
        ("perldoc -l KelPerl", "%s/%s/KelPerl.pm\n" % (prefix, layout["perl_lib"])),
    ]


def main(top, build, layout_file, work):
    with open(layout_file, encoding="utf-8") as f:
        layout = json.load(f)
    top, build = os.path.abspath(top), os.path.abspath(build)
    root = os.path.join(work, "root")
    os.makedirs(work, exist_ok=True)
    install(build, root)
    prefix = layout["prefix"]
    failures = 0

    for rel in expected_files(layout, layout["version"]):
        if not os.path.exists(root + prefix + "/" + rel):
            print("not installed: %s/%s" % (prefix, rel))
            failures += 1
    if layout["palette"] and layout["gnustep_defaults"]:
        plist = root + layout["gnustep_defaults"] + "/KelPalette.plist"
        palette = "%s/%s/KelPalette.palette" % (prefix, layout["palettes"])
        if not os.path.isfile(plist) or palette not in open(plist).read():
            print("%s does not name %s" % (plist, palette))
            failures += 1

    trees = set([top, os.path.realpath(top)] if build.startswith(top + "/")
                else [top, build, os.path.realpath(top), os.path.realpath(build)])
    problems = check_tree(root, prefix, sorted(trees), os.path.join(work, "stripped"))
    for problem in problems:
        print(problem)
    failures += len(problems)

    env = environment(root, layout, work)
    folder = os.path.join(work, "shell")
    os.makedirs(folder, exist_ok=True)
    failures += run_blocks.check_sections(top, folder, QUICK_STARTS, env=env)
    for command, expected in installed_commands(root + prefix, layout, layout["version"]):
        status, out, err = run_blocks.run(command, folder, env)
        if status != 0 or out != expected:
            print("%s: status %d, printed\n%s%s" % (command, status, out, err))
            failures += 1
        else:
            print("%s: ok" % command)
    print("%d problems" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
