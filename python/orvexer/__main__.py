# SPDX-License-Identifier: Apache-2.0
"""python -m orvexer [-l BITS] [--tag] [-b|-t] [-z] [FILE]...: digest lines as orvexersum prints them.

One line "HEX  NAME" per FILE, in the order given; no FILE, or "-", reads
standard input. Names holding a backslash, newline or carriage return are
escaped behind a leading backslash, as orvexersum and the coreutils checksum
programs do, so that `orvexersum -c` can check the output. Exit status 0 when
every file was read, 1 otherwise or for a bad command line.
"""
import getopt
import locale
import os
import sys

from . import __version__, new

PROGRAM = "orvexer"
READ_BYTES = 1 << 18

USAGE = """\
Usage: python -m orvexer [OPTION]... [FILE]...
Print Orvexer checksums, as orvexersum does.

With no FILE, or when FILE is -, read standard input.
  -b, --binary          read in binary mode (marks the lines with '*')
  -l, --length=BITS     digest size in bits: a multiple of 32 from 32 to 512;
                          0 or no option: 256
      --tag             create a BSD-style checksum: ORVEXER-BITS (NAME) = HEX
  -t, --text            read in text mode (default)
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
  -h, --help            display this help and exit
      --version         output version information and exit

There is no difference between binary mode and text mode.
To check the lines (--check), use orvexersum.
Exit status: 0 if all went well, 1 if a file could not be read or the
command line was wrong.
"""

def _pieces(name):
    """The characters of a name as (bytes, printable), as orvexersum reads them.

    ASCII is printable from space to tilde. Other bytes are read as UTF-8
    when the locale's character set is UTF-8; a printable character stays
    whole, anything else is taken byte by byte, unprintable.
    """
    utf8 = locale.nl_langinfo(locale.CODESET).upper().replace("-", "") == "UTF8"
    i = 0
    while i < len(name):
        c = name[i]
        if c < 0x80:
            yield name[i:i + 1], 0x20 <= c < 0x7F
            i += 1
            continue
        char = None
        if utf8:
            for n in (2, 3, 4):
                try:
                    char = name[i:i + n].decode("utf-8")
                    break
                except UnicodeDecodeError:
                    pass
        if char is not None and len(char) == 1:
            if char.isprintable():
                yield name[i:i + n], True
            else:
                for k in range(i, i + n):
                    yield name[k:k + 1], False
            i += n
        else:
            yield name[i:i + 1], False
            i += 1


_BARE = frozenset(b"%+,-./@]_")
_IN_DOUBLE_QUOTES = frozenset(b" %+,-./:@]_'")
_NAMED_ESCAPES = b"abtnvfr"  # bytes 7 to 13


def _is_alnum(c):
    return 0x61 <= c <= 0x7A or 0x41 <= c <= 0x5A or 0x30 <= c <= 0x39


def _quote(name):
    """A name for an error message, quoted as a shell reads it back, as orvexersum quotes it.

    Unchanged when every character is safe in a shell word; in double quotes
    when it holds a single quote and otherwise only safe characters and
    blanks; in single quotes otherwise, with a single quote as '\\'' and runs
    of unprintable bytes as $'...' with C escapes.
    """
    pieces = list(_pieces(name))
    bare, double_quotes, has_single_quote = len(name) > 0, True, False
    at = 0
    for piece, printable in pieces:
        if not printable:
            bare = double_quotes = False
        elif len(piece) == 1:
            c = piece[0]
            if not (_is_alnum(c) or c in _BARE or (c in b"#~" and at != 0) or (c in b"{}" and len(name) != 1)):
                bare = False
            if not (_is_alnum(c) or c in _IN_DOUBLE_QUOTES):
                double_quotes = False
            if c == 0x27:
                has_single_quote = True
        at += len(piece)
    if bare:
        return name
    if double_quotes and has_single_quote:
        return b'"' + name + b'"'
    out = bytearray(b"'")
    in_dollar = False
    # An empty '' before the first plain character of a name that holds a
    # single quote and ends in an escape, as the coreutils programs write it.
    extra_quotes = has_single_quote and not pieces[-1][1]
    for piece, printable in pieces:
        if not printable:
            if not in_dollar:
                out += b"'$'"
            in_dollar = True
            c = piece[0]
            out += b"\\" + (_NAMED_ESCAPES[c - 7:c - 6] if 7 <= c <= 13 else b"%03o" % c)
        elif piece == b"'":
            out += b"'\\''"
            in_dollar = False
        else:
            if in_dollar or extra_quotes:
                out += b"''"
            in_dollar = False
            out += piece
        extra_quotes = False
    out += b"'"
    return bytes(out)


def _quote_value(value):
    """An option's value in a message: always in quotes."""
    q = _quote(value)
    return q if q[:1] in (b"'", b'"') else b"'" + q + b"'"


def _error(message):
    sys.stderr.buffer.write(PROGRAM.encode() + b": " + message + b"\n")
    sys.stderr.buffer.flush()


def format_line(digest_bits, hexdigest, name, tag=False, zero=False, binary=False):
    """The output line for one file, as bytes; name is bytes."""
    escape = not zero and any(c in name for c in b"\\\n\r")
    if escape:
        name = name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
    if tag:
        line = b"ORVEXER-%d (%s) = %s" % (digest_bits, name, hexdigest.encode())
    else:
        line = hexdigest.encode() + (b" *" if binary else b"  ") + name
    return (b"\\" if escape else b"") + line + (b"\0" if zero else b"\n")


def digest_stream(stream, digest_bits):
    h = new(digest_bits)
    buf = bytearray(READ_BYTES)
    view = memoryview(buf)
    while True:
        n = stream.readinto(buf)
        if not n:
            break
        h.update(view[:n])
    return h.hexdigest()


def _usage_error(message=None):
    if message is not None:
        _error(message.encode())
    _error(b"Try 'python -m orvexer --help' for more information.")
    return 1


def main(argv=None):
    args = sys.argv[1:] if argv is None else argv
    try:
        options, files = getopt.gnu_getopt(args, "bl:tzh", ["binary", "length=", "tag", "text", "zero", "help",
                                                           "version"])
    except getopt.GetoptError as e:
        return _usage_error(str(e))
    digest_bits, tag, zero = 256, False, False
    binary = None  # None: not given; as in orvexersum, --tag means binary
    for opt, value in options:
        if opt in ("-l", "--length"):
            bits = int(value) if value.isascii() and value.isdigit() else -1
            if bits != 0 and (bits < 32 or bits > 512 or bits % 32 != 0):
                _error(b"invalid length: " + _quote_value(os.fsencode(value)) +
                       b"; the digest size must be a multiple of 32 from 32 to 512 bits")
                return 1
            digest_bits = bits or 256  # 0 stands for the default
        elif opt in ("-b", "--binary"):
            binary = True
        elif opt in ("-t", "--text"):
            binary = False
        elif opt == "--tag":
            tag, binary = True, True
        elif opt in ("-z", "--zero"):
            zero = True
        elif opt in ("-h", "--help"):
            sys.stdout.write(USAGE)
            return 0
        elif opt == "--version":
            sys.stdout.write("%s (Orvexer) %s\n" % (PROGRAM, __version__))
            return 0
    if tag and binary is False:
        return _usage_error("--tag does not support --text mode")
    if not files:
        files = ["-"]

    status = 0
    out = sys.stdout.buffer
    for name in files:
        raw = os.fsencode(name)
        try:
            if name == "-":
                hexdigest = digest_stream(sys.stdin.buffer, digest_bits)
            else:
                with open(name, "rb", buffering=0) as f:
                    hexdigest = digest_stream(f, digest_bits)
        except OSError as e:
            reason = e.strerror or str(e)
            _error(_quote(raw) + b": " + reason.encode(errors="replace"))
            status = 1
            continue
        out.write(format_line(digest_bits, hexdigest, raw, tag, zero, binary is True and not tag))
    return status


def run():
    try:
        status = main()
        sys.stdout.flush()
    except KeyboardInterrupt:
        return 130
    except OSError as e:  # writing standard output failed (a closed pipe, a full disk)
        # A reader that stopped early (| head) is not an error worth a message.
        if not isinstance(e, BrokenPipeError):
            _error(b"write error: " + (e.strerror or str(e)).encode(errors="replace"))
        # Nothing more can be written; keep the interpreter from trying at exit.
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        except OSError:
            pass
        return 1
    return status


if __name__ == "__main__":
    sys.exit(run())
