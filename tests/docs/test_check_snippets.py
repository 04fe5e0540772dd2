# SPDX-License-Identifier: Apache-2.0
"""check_snippets.py on small pages and examples: what it must pass and what it must catch."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import check_snippets  # noqa: E402

EXAMPLE = """\
#include "common.h"

int main(void) {
    unsigned char digest[32];

    CHECK(orvexer_hash(256, "abc", 3, digest));
    print_digest(digest, sizeof digest, "abc");
    return 0;
}
"""


def page(block, marker="<!-- from examples/c/one_shot.c -->"):
    return "# Title\n\nText.\n\n%s\n\n```c\n%s```\n\nMore text.\n" % (marker, block)


class CheckSnippets(unittest.TestCase):
    def run_on(self, readme, docs=None):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            (root / "examples" / "c").mkdir(parents=True)
            (root / "examples" / "c" / "one_shot.c").write_text(EXAMPLE)
            (root / "README.md").write_text(readme)
            if docs is not None:
                (root / "docs").mkdir()
                (root / "docs" / "c-api.md").write_text(docs)
            return check_snippets.check(root)

    def test_cases(self):
        # (what, the block, the text a failure must contain, or None for a pass)
        cases = [
            ("a run of lines, dedented", "unsigned char digest[32];\n\nCHECK(orvexer_hash(256, \"abc\", 3, digest));\n", None),
            ("the whole file", EXAMPLE, None),
            ("two runs with a gap", "#include \"common.h\"\n...\n    return 0;\n", None),
            ("a changed call", "CHECK(orvexer_hash(512, \"abc\", 3, digest));\n", "orvexer_hash(512"),
            ("the second line changed", "unsigned char digest[32];\n\nCHECK(orvexer_hash(256, \"abd\", 3, digest));\n", "\"abd\""),
            ("lines out of order", "print_digest(digest, sizeof digest, \"abc\");\nCHECK(orvexer_hash(256, \"abc\", 3, digest));\n", "CHECK"),
            ("indentation that differs inside the run", "unsigned char digest[32];\n  CHECK(orvexer_hash(256, \"abc\", 3, digest));\n", "CHECK"),
            ("a gap that runs backwards", "return 0;\n...\nunsigned char digest[32];\n", "unsigned char"),
        ]
        for what, block, wanted in cases:
            with self.subTest(what):
                failures, checked = self.run_on(page(block))
                self.assertEqual(checked, 1)
                if wanted is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertIn("README.md:5", failures[0])
                    self.assertIn(wanted, failures[0])

    def test_marker_errors(self):
        cases = [
            ("a file that does not exist", page("x\n", "<!-- from examples/c/gone.c -->"), "gone.c is not a file"),
            ("a file outside the tree", page("x\n", "<!-- from ../outside.c -->"), "is not a file of the tree"),
            ("no block after the marker", "<!-- from examples/c/one_shot.c -->\n\nJust text.\n", "no code block"),
            ("a block never closed", "<!-- from examples/c/one_shot.c -->\n```c\nreturn 0;\n", "not closed"),
        ]
        for what, readme, wanted in cases:
            with self.subTest(what):
                failures, _ = self.run_on(readme)
                self.assertEqual(len(failures), 1, failures)
                self.assertIn(wanted, failures[0])

    def test_pages_under_docs_and_unmarked_blocks(self):
        unmarked = "```c\nnot from any example\n```\n"
        failures, checked = self.run_on(unmarked, docs=page("CHECK(orvexer_hash(256, \"abc\", 3, digest));\n")
                                        + page("return 1;\n"))
        self.assertEqual(checked, 2)
        self.assertEqual(len(failures), 1, failures)
        self.assertIn("docs/c-api.md:", failures[0])
        self.assertIn("return 1;", failures[0])


if __name__ == "__main__":
    unittest.main()
