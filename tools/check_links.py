#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the relative links of the project's Markdown files.

Every relative link of every tracked *.md file (README.md, docs/ and any
other) must name a file or folder that exists inside the source tree, and a
#fragment into a Markdown file must name one of its headings, as GitHub
makes anchors of them. Links with a scheme (https:, mailto:) are left alone,
and so is everything inside code blocks and code spans, which Markdown does
not read as links.

    tools/check_links.py [--root DIR] [FILE...]

With no FILE, checks the Markdown files that git tracks under DIR (every
*.md under it, hidden and build folders left out, when DIR is not the top of
a git checkout). Prints FILE:LINE: TARGET: REASON for each broken link and
exits with 1 if there is one, 0 otherwise. Python 3 standard library only.
"""

import argparse
import os
import re
import subprocess
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
LIST_ITEM = re.compile(r"^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)")
# Link text may hold one level of brackets and run over lines, but not over
# a blank line; the destination is <...> or has no blanks (balanced
# parentheses allowed), and an optional title follows.
INLINE_LINK = re.compile(
    r"!?\[((?:[^\[\]\n]|\n(?![ \t]*\n)|\[[^\[\]\n]*\])*)\]"
    r"\([ \t\n]*(<[^<>\n]*>|(?:[^\s()]|\([^\s()]*\))*)"
    r"(?:[ \t\n]+(?:\"[^\"\n]*\"|'[^'\n]*'|\([^()\n]*\)))?[ \t\n]*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]\n]+\]:[ \t]*(<[^<>\n]*>|\S+)", re.M)
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*\"([^\"]*)\"", re.I)
HTML_ANCHOR = re.compile(r"<[a-z][^>]*?\b(?:id|name)\s*=\s*\"([^\"]*)\"", re.I)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:|^//")


def mask_code(text):
    """The text with every code block and code span blanked out (newlines and
    offsets kept), and the lines that hold headings, as (line index, level,
    raw heading text)."""
    lines = text.split("\n")
    out = []
    headings = []
    fence = None            # the opening run of the fenced block we are in
    indented_code = False
    in_list = False
    prev_blank = True
    prev_text = None        # index of the previous paragraph line (setext)
    for i, line in enumerate(lines):
        if fence is not None:
            m = FENCE.match(line)
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence) \
                    and line.strip().strip(fence[0]) == "":
                fence = None
            out.append(" " * len(line))
            continue
        m = FENCE.match(line)
        if m and not (m.group(1)[0] == "`" and "`" in line[m.end():]):
            fence = m.group(1)
            out.append(" " * len(line))
            prev_blank, prev_text = False, None
            continue
        if line.strip() == "":
            out.append(line)
            prev_blank, prev_text = True, None
            continue
        indent = len(line.expandtabs(4)) - len(line.expandtabs(4).lstrip(" "))
        if indent >= 4 and (indented_code or (prev_blank and not in_list)):
            indented_code = True
            out.append(" " * len(line))
            continue
        indented_code = False
        if LIST_ITEM.match(line):
            in_list = True
        elif indent == 0 and prev_blank:
            in_list = False
        h = ATX_HEADING.match(line)
        if h:
            headings.append((i, len(h.group(1)), h.group(2) or ""))
            prev_text = None
        elif prev_text is not None and SETEXT_UNDERLINE.match(line) and not LIST_ITEM.match(lines[prev_text]):
            level = 1 if line.strip()[0] == "=" else 2
            headings.append((prev_text, level, lines[prev_text].strip()))
            prev_text = None
        else:
            prev_text = i
        out.append(line)
        prev_blank = False
    return mask_code_spans("\n".join(out)), headings


def mask_code_spans(text):
    """Blanks out code spans: a run of backticks up to the next run of the
    same length within the paragraph. A run without a partner is literal."""
    result = list(text)
    i = 0
    n = len(text)
    while i < n:
        if text[i] != "`":
            i += 1
            continue
        j = i
        while j < n and text[j] == "`":
            j += 1
        run = j - i
        k = j
        end = -1
        while k < n:
            if text[k] == "`":
                m = k
                while m < n and text[m] == "`":
                    m += 1
                if m - k == run:
                    end = m
                    break
                k = m
            elif text.startswith("\n", k) and text[k + 1:].lstrip(" \t").startswith("\n"):
                break       # a blank line ends the paragraph
            else:
                k += 1
        if end < 0:
            i = j
            continue
        for p in range(i, end):
            if result[p] != "\n":
                result[p] = " "
        i = end
    return "".join(result)


def heading_text(raw):
    """The text GitHub renders for a heading's Markdown: code spans keep their
    content, links and images their text, emphasis and HTML tags go."""
    parts = re.split(r"(`+)(.*?)\1", raw)
    text = []
    # re.split with two groups gives plain, run, code, plain, run, code, ...
    for index in range(0, len(parts), 3):
        plain = parts[index]
        plain = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", plain)
        plain = re.sub(r"<[^>]+>", "", plain)
        plain = plain.replace("*", "")
        plain = re.sub(r"(?<![A-Za-z0-9])_+|_+(?![A-Za-z0-9])", "", plain)
        plain = plain.replace("\\", "")
        text.append(plain)
        if index + 2 < len(parts):
            text.append(parts[index + 2])
    return "".join(text).strip()


def slug(text):
    """GitHub's anchor for a heading text: lower case, every character that is
    not a letter, digit, mark, hyphen, underscore or space dropped, each space
    made a hyphen."""
    kept = []
    for ch in text.lower():
        if ch in "-_ " or ch.isalnum() or unicodedata.category(ch).startswith("M"):
            kept.append(ch)
    return "".join(kept).replace(" ", "-")


class Document:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.text = f.read()
        self.masked, headings = mask_code(self.text)
        self.anchors = set()
        seen = {}
        for _, _, raw in headings:
            base = slug(heading_text(raw))
            anchor = base
            while anchor in self.anchors:
                seen[base] = seen.get(base, 0) + 1
                anchor = "%s-%d" % (base, seen[base])
            self.anchors.add(anchor)
        for m in HTML_ANCHOR.finditer(self.masked):
            self.anchors.add(m.group(1))

    def links(self):
        """(line number, target) for every link, image and reference
        definition outside code."""
        found = []
        for pattern, group in ((INLINE_LINK, 2), (REFERENCE_DEFINITION, 1), (HTML_LINK, 1)):
            for m in pattern.finditer(self.masked):
                target = m.group(group)
                if target.startswith("<") and target.endswith(">"):
                    target = target[1:-1]
                line = self.masked.count("\n", 0, m.start(group)) + 1
                found.append((line, target))
        return sorted(found)


class Checker:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.documents = {}

    def document(self, path):
        path = os.path.realpath(path)
        if path not in self.documents:
            self.documents[path] = Document(path)
        return self.documents[path]

    def problem(self, source, target):
        """Why a link from file source to target is broken, or None."""
        if target == "" or SCHEME.match(target):
            return None
        path, _, fragment = target.partition("#")
        path = urllib.parse.unquote(path)
        fragment = urllib.parse.unquote(fragment)
        if path == "":
            dest = source
        elif path.startswith("/"):
            dest = os.path.join(self.root, path.lstrip("/"))
        else:
            dest = os.path.join(os.path.dirname(source), path)
        dest = os.path.realpath(dest)
        if dest != self.root and not dest.startswith(self.root + os.sep):
            return "points outside the source tree"
        if not os.path.exists(dest):
            return "no such file or folder"
        if fragment and dest.endswith(".md") and os.path.isfile(dest):
            if fragment not in self.document(dest).anchors:
                return "no heading with the anchor #%s in %s" % (
                    fragment, os.path.relpath(dest, self.root))
        return None

    def check(self, files):
        """(file, line, target, reason) for every broken link of the files."""
        broken = []
        for path in files:
            source = os.path.realpath(path)
            for line, target in self.document(source).links():
                reason = self.problem(source, target)
                if reason:
                    broken.append((os.path.relpath(source, self.root), line, target, reason))
        return broken


def markdown_files(root):
    """The *.md files that git tracks under root, when root is the top of a
    git checkout; otherwise every *.md under root but in hidden and build
    folders."""
    root = os.path.realpath(root)
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, check=True).stdout.strip()
        if os.path.realpath(top) == root:
            names = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.md"],
                                   capture_output=True, text=True, check=True).stdout
            files = [os.path.join(root, n) for n in names.split("\0") if n]
            return sorted(f for f in files if os.path.isfile(f))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and not d.startswith("build"))
        files.extend(os.path.join(folder, n) for n in names if n.endswith(".md"))
    return sorted(files)


def main(argv):
    parser = argparse.ArgumentParser(description="Check the relative links of Markdown files.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source tree (default: the one this script is in)")
    parser.add_argument("files", nargs="*", help="Markdown files (default: every tracked *.md)")
    args = parser.parse_args(argv)
    files = args.files or markdown_files(args.root)
    if not files:
        print("check_links: no Markdown files found under %s" % args.root, file=sys.stderr)
        return 1
    checker = Checker(args.root)
    try:
        broken = checker.check(files)
    except (OSError, UnicodeDecodeError) as e:
        print("check_links: %s" % e, file=sys.stderr)
        return 1
    for source, line, target, reason in broken:
        print("%s:%d: %s: %s" % (source, line, target, reason))
    links = sum(len(checker.document(f).links()) for f in files)
    print("check_links: %d links in %d files, %d broken" % (links, len(files), len(broken)))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
