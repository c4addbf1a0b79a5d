"""Every relative link of README.md and docs/*.md names a file of the tree,
and a heading of it when the link has an anchor.

Argument: the top of the source tree."""
import glob
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)
CODE = re.compile(r"`[^`]*`")


def prose(text):
    """The text without code blocks and code spans, whose brackets are no links."""
    return CODE.sub("", FENCE.sub("", text))


def slug(heading):
    """The anchor a heading gets: lower case, punctuation dropped, spaces as dashes."""
    heading = CODE.sub(lambda m: m.group(0)[1:-1], heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", heading).replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    return {slug(h) for h in re.findall(r"^#+\s+(.*)$", text, re.M)}


def main(top):
    files = [os.path.join(top, "README.md")] + sorted(glob.glob(os.path.join(top, "docs", "*.md")))
    problems = []
    checked = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = prose(f.read())
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            checked += 1
            name, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            where = "%s: %s" % (os.path.relpath(path, top), target)
            if not os.path.isfile(resolved):
                problems.append(where + " names no file")
            elif anchor and (not resolved.endswith(".md") or anchor not in anchors(resolved)):
                problems.append(where + " names no heading")
    for problem in problems:
        print(problem)
    print("%d relative links checked, %d broken" % (checked, len(problems)))
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
