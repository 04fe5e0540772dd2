# SPDX-License-Identifier: Apache-2.0
"""The 256-bit digest of each file named on the command line, read in pieces
by hashlib.file_digest, printed as orvexersum prints it.

    python3 file_digest.py FILE...
"""
import hashlib
import sys

import orvexer


def main(paths):
    status = 0
    for path in paths:
        try:
            with open(path, "rb") as f:
                digest = hashlib.file_digest(f, orvexer.orvexer_256)
        except OSError as e:
            print("file_digest.py: %s: %s" % (path, e.strerror), file=sys.stderr)
            status = 1
            continue
        print("%s  %s" % (digest.hexdigest(), path))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
