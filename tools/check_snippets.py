#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the code blocks of the documentation marked as coming from an
example are what that example holds.

    tools/check_snippets.py ROOT

Reads ROOT/README.md and ROOT/docs/*.md. A block is marked by a comment on
the line before its opening fence (blank lines may stand between):

    <!-- from examples/c/one_shot.c -->
    ```c
    CHECK(orvexer_hash(256, text, strlen(text), digest));
    ```

Its lines must appear in the named file (relative to ROOT) one after the
other, each as it stands there less one indentation common to the run, so
that a snippet may be cut out of a function body. A line that is only an
ellipsis ("...", "// ...", "/* ... */", "# ...") skips any number of lines
of the file. Every failure names the page, the line and what differs; exit
status 1 when there is one.
"""
import re
import sys
from pathlib import Path

MARKER = re.compile(r"^\s*<!--\s*from\s+(\S+)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)(```+|~~~+)")
GAP = re.compile(r"^\s*(\.\.\.|…|//\s*\.\.\.|/\*\s*\.\.\.\s*\*/|#\s*\.\.\.)\s*$")


def blocks(page_lines):
    """(line number of the marker, the file it names, the block's lines, error)."""
    i = 0
    while i < len(page_lines):
        m = MARKER.match(page_lines[i])
        if not m:
            i += 1
            continue
        marker_line, source = i + 1, m.group(1)
        i += 1
        while i < len(page_lines) and not page_lines[i].strip():
            i += 1
        fence = FENCE.match(page_lines[i]) if i < len(page_lines) else None
        if not fence:
            yield marker_line, source, None, "no code block follows the marker"
            continue
        indent, ticks = fence.group(1), fence.group(2)
        body, i = [], i + 1
        while i < len(page_lines) and not page_lines[i].strip().startswith(ticks):
            line = page_lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        if i >= len(page_lines):
            yield marker_line, source, None, "the code block is not closed"
            continue
        i += 1
        yield marker_line, source, body, None


def find_run(segment, lines, start):
    """Index in lines, from start on, where segment stands less a common indentation, or -1."""
    first = next((s for s in segment if s.strip()), None)
    for at in range(start, len(lines) - len(segment) + 1):
        if first is None:
            return at
        prefix = None
        for s, line in zip(segment, lines[at:at + len(segment)]):
            if not s.strip():
                if line.strip():
                    break
                continue
            if prefix is None:
                if not line.endswith(s) or line[:len(line) - len(s)].strip():
                    break
                prefix = line[:len(line) - len(s)]
            elif line != prefix + s:
                break
        else:
            return at
    return -1


def check_block(body, source_lines):
    """None when the block stands in the source, else the first line that does not."""
    segments, current = [], []
    for line in body:
        if GAP.match(line):
            segments.append(current)
            current = []
        else:
            current.append(line)
    segments.append(current)
    position = 0
    for segment in segments:
        at = find_run(segment, source_lines, position)
        if at < 0:
            # The longest start of the segment that does stand there says where it parts.
            for n in range(len(segment) - 1, 0, -1):
                if find_run(segment[:n], source_lines, position) >= 0:
                    return segment[n]
            return segment[0]
        position = at + len(segment)
    return None


def check(root):
    root = Path(root)
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    failures, checked = [], 0
    for page in pages:
        if not page.is_file():
            continue
        page_lines = page.read_text(encoding="utf-8").splitlines()
        name = page.relative_to(root)
        for line_no, source, body, error in blocks(page_lines):
            where = "%s:%d" % (name, line_no)
            if error:
                failures.append("%s: %s" % (where, error))
                continue
            path = (root / source).resolve()
            if root.resolve() not in path.parents or not path.is_file():
                failures.append("%s: %s is not a file of the tree" % (where, source))
                continue
            parted = check_block(body, path.read_text(encoding="utf-8").splitlines())
            checked += 1
            if parted is not None:
                failures.append("%s: the block differs from %s from this line on: %s" % (where, source, parted.strip()))
    return failures, checked


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    failures, checked = check(sys.argv[1])
    for f in failures:
        print("FAILED: " + f)
    if not failures:
        print("%d marked code blocks agree with their examples" % checked)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
