"""Runs the shell blocks of sections of the documentation as a reader
would: each ```sh block of the section, in a shell whose working folder
stands for the top of the tree (`build`, the build tree, beside links to
the source tree's own entries); its output must be the first ```text block
that follows it in the section.  A block that is one ctest command would
run tests inside a test: it only lists them (-N), and must select some.

Arguments: [--source FILE] the top of the source tree, the build tree, a
folder to work in, then sections as "file#heading" (the heading's text).
With --source, each block's shell first sources FILE, as a reader's shell
sources build/kel-env.sh to run the commands from the build tree."""
import os
import re
import signal
import subprocess
import sys

BLOCK = re.compile(r"^```(\w*)\n(.*?)^```\s*$", re.S | re.M)
HEADING = re.compile(r"^(#+)\s+(.*?)\s*$", re.M)
TIMEOUT = 90
SELECTED = re.compile(r"^Total Tests: (\d+)$", re.M)


def section(text, heading):
    """The text under the heading, up to the next heading of its level or above."""
    for m in HEADING.finditer(text):
        if m.group(2) == heading:
            level = len(m.group(1))
            end = len(text)
            for n in HEADING.finditer(text, m.end()):
                if len(n.group(1)) <= level:
                    end = n.start()
                    break
            return text[m.end():end]
    return None


def cases(text):
    """Each sh block with the text block after it (None when there is none)."""
    blocks = [(m.group(1), m.group(2)) for m in BLOCK.finditer(text)]
    for k, (kind, body) in enumerate(blocks):
        if kind == "sh":
            expected = next((b for kd, b in blocks[k + 1:] if kd == "text"), None)
            yield body, expected


def is_ctest(body):
    return body.startswith("ctest ") and "\n" not in body.strip()


def run(body, folder, env=None):
    """The block's exit status and output; whatever it left running is ended."""
    process = subprocess.Popen(["bash", "-e", "-c", body], cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True,
                               env=env)
    try:
        out, err = process.communicate(timeout=TIMEOUT)
        status = process.returncode
    except subprocess.TimeoutExpired:
        out, err, status = "", "timed out after %d s" % TIMEOUT, -1
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    if status == -1:
        process.communicate()
    return status, out, err


def stand_for_top(top, build, folder):
    """Links in the folder: `build` to the build tree, every other entry to
    the source tree's (build trees kept inside it left out)."""
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if os.path.islink(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    os.symlink(os.path.abspath(build), os.path.join(folder, "build"))
    for name in os.listdir(top):
        if not name.startswith((".", "build")):
            os.symlink(os.path.join(os.path.abspath(top), name), os.path.join(folder, name))


def check_sections(top, folder, specs, env=None, prelude=""):
    """Runs the blocks of the sections in the folder, the prelude before each
    one, with the environment given (else this one's); the number of
    failures."""
    failures = 0
    for spec in specs:
        name, _, heading = spec.partition("#")
        with open(os.path.join(top, name), encoding="utf-8") as f:
            text = section(f.read(), heading)
        found = list(cases(text)) if text is not None else []
        if not found:
            print("%s: no shell block under the heading" % spec)
            failures += 1
            continue
        for k, (body, expected) in enumerate(found, 1):
            listing = is_ctest(body)
            status, out, err = run(prelude + (body.rstrip() + " -N" if listing else body),
                                   folder, env)
            where = "%s, block %d" % (spec, k)
            selected = SELECTED.search(out) if listing else None
            if status != 0:
                print("%s: exit status %d\n%s%s" % (where, status, out, err))
                failures += 1
            elif listing and (selected is None or selected.group(1) == "0"):
                print("%s: selects no test\n%s%s" % (where, out, err))
                failures += 1
            elif expected is not None and out != expected:
                print("%s: printed\n%s\ninstead of\n%s\n%s" % (where, out, expected, err))
                failures += 1
            else:
                print("%s: ok" % where)
    return failures


def main(top, build, folder, specs, source=None):
    stand_for_top(top, build, folder)
    prelude = ". '%s'\n" % os.path.abspath(source) if source else ""
    return 1 if check_sections(top, folder, specs, prelude=prelude) else 0


if __name__ == "__main__":
    args = sys.argv[1:]
    source = None
    if args and args[0].startswith("--source="):
        source = args.pop(0)[len("--source="):]
    sys.exit(main(args[0], args[1], args[2], args[3:], source))
