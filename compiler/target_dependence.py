#!/usr/bin/env python3
"""Which of the compiler's sources read differently for the x64 and the x86 target.

  target_dependence.py OUTPUT HEADER_LIST SOURCE...

HEADER_LIST names a file that lists, one per line, every header a quoted include may name (the
compiler's, the platform's and the shared test headers). OUTPUT becomes a CMake script that sets
compiler_target_asked_files to the SOURCEs' real paths and compiler_target_dependent_files to those
of them that depend on the target.

A file depends on the target when it, or a header of this tree it includes (directly or not), names
QX_TARGET, or uses a name that a library header declares inside a block conditional on the target. A
library header whose target blocks are its only mention of the target does not by itself make its
includers depend on it (what it declares outside those blocks reads the same for both), unless its
own code outside the blocks uses such a name. A test header keeps the plain rule: its blocks hold the
expectations. A quoted include is looked up beside the file and, by its file name, among all listed
headers; a name that several headers share counts for all of them.
"""
import os
import re
import sys

IDENTIFIER = r"[A-Za-z_][A-Za-z0-9_]*"
# Words that name no declaration of a target block: types, keywords and literals.
IGNORED = set(
    "std const constexpr extern static inline char int void bool unsigned signed long short float double "
    "auto struct class enum using typedef int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t "
    "uint64_t size_t nullptr true false define".split())
IF_LINE = re.compile(r"^[ \t]*#[ \t]*if")
ENDIF_LINE = re.compile(r"^[ \t]*#[ \t]*endif")
ELSE_LINE = re.compile(r"^[ \t]*#[ \t]*el")
DEFINE_LINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(" + IDENTIFIER + ")")
DECLARED_NAME = re.compile("(" + IDENTIFIER + r")[ \t]*[(=;[{]")
INCLUDE_LINES = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def read_text(path):
    # The files' text is ASCII but for a few literals and comments, which name nothing of interest.
    with open(path, encoding="latin-1") as f:
        return f.read().replace("\r", "")


def target_block_names(lines):
    """The names a header declares inside its blocks conditional on the target and the header's text
    outside those blocks; None when the target matters to the header as a whole (it is named outside
    such a block, a block lies inside a class, whose layout then differs, or a block defines a macro,
    which changes what every header read after it declares)."""
    names = []
    outside = []
    depth = 0
    braces = 0
    for line in lines:
        line = re.sub(r"//.*$", "", line)
        if IF_LINE.match(line):
            if depth > 0:
                depth += 1
            elif "QX_TARGET" in line:
                if braces > 0:
                    return None
                depth = 1
            continue
        if ENDIF_LINE.match(line):
            if depth > 0:
                depth -= 1
            continue
        if depth == 0 and "QX_TARGET" in line:
            return None
        if depth == 0:
            outside.append(line)
            if "namespace" not in line:
                braces += line.count("{") - line.count("}")
            continue
        if ELSE_LINE.match(line):
            continue
        if DEFINE_LINE.match(line):
            return None
        declared = DECLARED_NAME.search(line)
        if declared:
            names.append(declared.group(1))
        else:
            names.extend(re.findall(IDENTIFIER, line))
    return [n for n in dict.fromkeys(names) if n not in IGNORED], "\n".join(outside)


def main():
    output, header_list, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(header_list) as f:
        headers = [line.strip() for line in f if line.strip()]

    text = {}

    def text_of(path):
        if path not in text:
            text[path] = read_text(path)
        return text[path]

    real = {}

    def realpath(path):
        if path not in real:
            real[path] = os.path.realpath(path)
        return real[path]

    named = {}
    for header in headers:
        named.setdefault(os.path.basename(header), []).append(realpath(header))

    target_names = []
    blocks_only = {}
    for header in headers:
        if "/tests/" in header:
            continue
        content = text_of(realpath(header))
        if "QX_TARGET" not in content:
            continue
        found = target_block_names(content.split("\n"))
        if found is not None:
            target_names.extend(found[0])
            blocks_only[realpath(header)] = found[1]
    # A target name counts as a whole word; few files hold one even inside a longer word.
    names = list(dict.fromkeys(target_names))
    whole_name = re.compile(r"(?<![A-Za-z0-9_])(?:%s)(?![A-Za-z0-9_])" % "|".join(names))

    def uses_target(content):
        if not names:
            return "QX_TARGET" in content
        return any(name in content for name in names) and bool(whole_name.search(content))

    blocks_only = {path for path, rest in blocks_only.items() if not uses_target(rest)}

    def direct(path):
        """Whether the file itself makes its readers depend on the target."""
        if path in blocks_only:
            return False
        content = text_of(path)
        return "QX_TARGET" in content or uses_target(content)

    def included(path):
        folder = os.path.dirname(path)
        for name in INCLUDE_LINES.findall(text_of(path)):
            beside = os.path.join(folder, name)
            if os.path.exists(beside):
                yield realpath(beside)
            yield from named.get(os.path.basename(name), [])

    # Every file the sources reach, with who includes it; then the files that reach one depending on
    # the target directly, found backwards from those (include cycles are harmless: #pragma once).
    asked = [realpath(s) for s in sources]
    includers = {}
    reached = set(asked)
    queue = list(asked)
    while queue:
        current = queue.pop()
        for nxt in included(current):
            includers.setdefault(nxt, set()).add(current)
            if nxt not in reached:
                reached.add(nxt)
                queue.append(nxt)
    dependent = {path for path in reached if direct(path)}
    queue = list(dependent)
    while queue:
        for includer in includers.get(queue.pop(), ()):
            if includer not in dependent:
                dependent.add(includer)
                queue.append(includer)

    with open(output + ".new", "w") as f:
        for variable, paths in (("compiler_target_asked_files", asked),
                                ("compiler_target_dependent_files", [p for p in asked if p in dependent])):
            f.write("set(%s\n" % variable)
            for path in paths:
                f.write('  "%s"\n' % path)
            f.write(")\n")
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
