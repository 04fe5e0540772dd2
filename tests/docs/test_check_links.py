#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""tools/check_links.py against small Markdown trees written for each case:
which links it must report as broken, and which it must accept."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
SCRIPT = os.path.join(TOOLS, "check_links.py")
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, TOOLS)
import check_links  # noqa: E402  (the script under test, from tools/)

# A page whose headings exercise GitHub's anchor rules.
HEADINGS = """# Guide

## The `neon_aes` backend: *fast*, or not?

## Options
## Options ##

A setext heading
----------------

## `python -m orvexer`

<a name="kept-anchor"></a>
"""

# name, the files of the tree (path: text), the broken links expected as
# (file, line, target); every other link must be accepted.
CASES = [
    ("links that resolve", {
        "README.md": "See [the guide](docs/guide.md), [the folder](docs/),\n"
                     "[a heading](docs/guide.md#the-neon_aes-backend-fast-or-not),\n"
                     "[the second of two](docs/guide.md#options-1), [setext](docs/guide.md#a-setext-heading),\n"
                     "[code and hyphens](docs/guide.md#python--m-orvexer), [html](docs/guide.md#kept-anchor),\n"
                     "[text over\ntwo lines](docs/guide.md), ![an image](docs/a%20b.txt),\n"
                     "[angle](<docs/a b.txt>), [titled](docs/guide.md \"Guide\"), [ref][r],\n"
                     "[self](#readme), [web](https://example.org/x.md), [mail](mailto:a@b.c).\n\n"
                     "[r]: docs/guide.md#options\n\n# README\n",
        "docs/guide.md": HEADINGS + "\nBack to [the top](../README.md) and [here](#guide).\n",
        "docs/a b.txt": "",
    }, []),
    ("a missing file, folder or reference target", {
        "README.md": "[gone](docs/gone.md) and [no folder](nowhere/)\n\n[r]: missing.txt\n",
    }, [("README.md", 1, "docs/gone.md"), ("README.md", 1, "nowhere/"), ("README.md", 3, "missing.txt")]),
    ("a heading that is not there", {
        "README.md": "[a](guide.md#no-such-heading)\n[b](guide.md#Options)\n"
                     "[c](guide.md#options-2)\n[d](#guide)\n",
        "guide.md": HEADINGS,
    }, [("README.md", 1, "guide.md#no-such-heading"), ("README.md", 2, "guide.md#Options"),
        ("README.md", 3, "guide.md#options-2"), ("README.md", 4, "#guide")]),
    ("links in code are not links", {
        "README.md": "```md\n[fenced](gone.md)\n```\n\n    [indented](gone.md)\n\n"
                     "Inline `[span](gone.md)` and ``[double `span`](gone.md)``, a span\n"
                     "`over [two](gone.md)\nlines` and\n\n~~~~\n```\n[tilde](gone.md)\n~~~~\n\n"
                     "- a list\n\nthat has ended\n\n    [indented](gone.md)\n\n# Not `code`\n",
    }, []),
    ("an indented list continuation is not code", {
        "README.md": "- an item\n\n    [continued](gone.md)\n",
    }, [("README.md", 3, "gone.md")]),
    ("outside the source tree", {
        "docs/page.md": "[up](../../elsewhere.txt)\n",
        "../elsewhere.txt": "",
    }, [("docs/page.md", 1, "../../elsewhere.txt")]),
    ("a fragment into a file that is not Markdown", {
        "README.md": "[line](code.cpp#L10)\n",
        "code.cpp": "",
    }, []),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLinks(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                root = os.path.join(tmp, "tree")
                write_tree(root, files)
                # The tree's own file list, as the script finds it outside git.
                markdown = check_links.markdown_files(root)
                self.assertEqual(sorted(os.path.relpath(f, root) for f in markdown),
                                 sorted(n for n in files if n.endswith(".md")))
                broken = check_links.Checker(root).check(markdown)
                self.assertEqual(sorted((f, line, target) for f, line, target, _ in broken),
                                 sorted(expected), broken)

    def test_exit_status_and_report(self):
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, {"README.md": "[ok](docs/a.md)\n", "docs/a.md": "# A\n\n[bad](b.md#x)\n",
                             "docs/b.md": "# B\n", "build/dev/x.md": "[not checked](gone.md)\n"})
            run = subprocess.run([sys.executable, SCRIPT, "--root", tmp], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            self.assertIn("docs/a.md:3: b.md#x: no heading with the anchor #x in docs/b.md\n", run.stdout)
            self.assertNotIn("build", run.stdout)

            write_tree(tmp, {"docs/b.md": "# B\n\n## x\n"})
            run = subprocess.run([sys.executable, SCRIPT, "--root", tmp], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("0 broken", run.stdout)


if __name__ == "__main__":
    unittest.main()
