"""Every name a page shows in a code span is one the tree has: a path (with
a slash) is a file or folder of the source tree, or the end of one's path
(`KelCore/ZNBridge.h`); a file name or extension is some file's; an
identifier (a prefixed, joined or camel-case word, or a prefix such as
`ZNPlat_`) is a word of a source file outside the documentation.  Spans
with placeholders (`<area>`), options, commands and what only the build
makes are left to the text.

Arguments: the top of the source tree, then pages relative to it."""
import os
import re
import sys

FENCE = re.compile(r"^```.*?^```", re.S | re.M)
INDENTED = re.compile(r"^(?: {4}|\t).*$", re.M)
SPAN = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"^\.?[\w.+-]+(?:/[\w.+-]+)+/?$")
EXTENSION = re.compile(r"^\.\w+$")
# What only the build makes: frameworks, applications, bundles.
PRODUCT = re.compile(r"^[\w.-]+\.(?:framework|app|bundle|palette)(?:/|$)")
FILE = re.compile(r"^[\w+-]+\.(?:mm|m|cc|cpp|c|h|py|pm|t|test|tcl|cmake|sh|y|n)$")
# An include line and a call as a helper's usage shows it: the header and
# the name are checked.
INCLUDE = re.compile(r'^#include [<"]([^>"]+)[>"]$')
CALL = re.compile(r"^(\w+)\(.+\)$")
# A word of the code: prefixed, joined by underscores or in camel case;
# () after a function's name.
WORD = re.compile(r"^(_?[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]*)*)(?:\(\))?$")
SOURCES = re.compile(r"\.(?:mm|m|cc|cpp|c|h|y|py|pm|pl|t|test|tcl|cmake|sh|txt|in|n)$|"
                     r"(?:^|/)(?:CMakeLists\.txt|[a-z-]+)$")
# The documentation and this check name things; they do not make them.
NOT_SOURCES = ("README.md", "docs/", "tests/docs/check_names.py")


def is_code_word(word):
    return "_" in word or re.search(r"[a-z][A-Z]", word) or re.match(r"[A-Z]{2}", word)


def tree_files(top):
    for folder, subfolders, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        subfolders[:] = [d for d in subfolders
                         if not (rel == "." and d.startswith((".", "build")))]
        for name in files:
            yield os.path.join(folder, name)


def main(top, pages):
    paths = []
    words = set()
    for path in tree_files(top):
        rel = os.path.relpath(path, top)
        paths.append("/" + rel)
        if SOURCES.search(rel) and not rel.startswith(NOT_SOURCES):
            try:
                with open(path, encoding="utf-8") as f:
                    words.update(re.findall(r"\w+", f.read()))
            except (UnicodeDecodeError, OSError):
                pass
    problems = []
    checked = 0
    for page in pages:
        with open(os.path.join(top, page), encoding="utf-8") as f:
            prose = INDENTED.sub("", FENCE.sub("", f.read()))
        for span in sorted(set(SPAN.findall(prose))):
            span = INCLUDE.sub(r"\1", CALL.sub(r"\1", span))
            if "<" in span or span.startswith("build") or PRODUCT.match(span):
                continue
            if PATH.match(span):
                found = (os.path.exists(os.path.join(top, span)) or
                         any(p.endswith("/" + span.rstrip("/")) for p in paths))
            elif EXTENSION.match(span):
                found = any(p.endswith(span) for p in paths)
            elif FILE.match(span) or span.startswith("."):
                found = any(p.endswith("/" + span) for p in paths)
            else:
                m = WORD.match(span)
                if not m or not is_code_word(m.group(1)):
                    continue
                word = m.group(1)
                if word.endswith("_"):
                    found = any(w.startswith(word) for w in words)
                else:
                    found = word in words
            checked += 1
            if not found:
                problems.append("%s: `%s` names nothing in the tree" % (page, span))
    for problem in problems:
        print(problem)
    print("%d names checked, %d unknown" % (checked, len(problems)))
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
