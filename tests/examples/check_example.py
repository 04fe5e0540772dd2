# SPDX-License-Identifier: Apache-2.0
"""Runs one example program and checks the digests it prints.

    check_example.py --expected-digests TOOL [--emulator WORD]... [--env NAME=VALUE]...
                     [--stdin pattern:N] [--expect ITEM]... -- PROGRAM [ARG]...

The digests wanted come from TOOL (expected_digests, built from the build
tree's library), one per ITEM (see expected_digests.cpp), not from the
example. The example must exit with 0 and print exactly those digests, in
that order: every word of its output (between blanks) made of 8 or more
lower-case hexadecimal digits counts as one. An ARG of the form
@pattern:N@ becomes the name of a file of N bytes, byte i being i mod 251,
and @tmp:NAME@ the name of a file NAME, not yet there, in a temporary
folder; --stdin pattern:N feeds such bytes to standard input. WORDs run the build's own programs (an emulator of a
cross build); PROGRAM itself is run through them too.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HEX_WORD = re.compile(r"[0-9a-f]{8,}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--expected-digests", required=True)
    ap.add_argument("--emulator", action="append", default=[])
    ap.add_argument("--env", action="append", default=[])
    ap.add_argument("--stdin")
    ap.add_argument("--expect", action="append", default=[])
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no program to run")
    tool = args.emulator + [args.expected_digests]

    with tempfile.TemporaryDirectory(prefix="orvexer-example-") as tmp:
        def pattern_file(placeholder):
            n = placeholder.split(":", 1)[1]
            path = Path(tmp, "pattern-%s" % n)
            if not path.exists():
                subprocess.run(tool + ["--pattern", n, str(path)], check=True)
            return str(path)

        command = [re.sub(r"@(pattern:\d+)@", lambda m: pattern_file(m.group(1)), a) for a in command]
        command = [re.sub(r"@tmp:([\w.-]+)@", lambda m: str(Path(tmp, "tmp-" + m.group(1))), a) for a in command]
        wanted = subprocess.run(tool + args.expect, check=True, stdout=subprocess.PIPE,
                                text=True).stdout.split()
        env = dict(os.environ)
        env.update(e.split("=", 1) for e in args.env)
        stdin = open(pattern_file(args.stdin) if args.stdin else os.devnull, "rb")
        with stdin:
            run = subprocess.run(args.emulator + command, stdin=stdin, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, timeout=600)
    output = run.stdout.decode("utf-8", "replace")
    print(output, end="")
    sys.stderr.write(run.stderr.decode("utf-8", "replace"))
    if run.returncode != 0:
        print("FAILED: %s exited with %d" % (" ".join(command), run.returncode))
        return 1
    printed = [w for w in output.split() if HEX_WORD.fullmatch(w)]
    for i, (item, want) in enumerate(zip(args.expect, wanted)):
        if i >= len(printed):
            break
        if printed[i] != want:
            print("FAILED: digest %d (%s) is %s; it should be %s" % (i + 1, item, printed[i], want))
            return 1
    if len(printed) != len(wanted):
        print("FAILED: %d digests printed, %d expected (%s)" % (len(printed), len(wanted), ", ".join(args.expect)))
        return 1
    print("%d digests as expected" % len(wanted))
    return 0


if __name__ == "__main__":
    sys.exit(main())
