# SPDX-License-Identifier: Apache-2.0
"""python -m orvexer [-l BITS] [--tag] [-z] [FILE]...: digest lines as orvexersum prints them.

One line "HEX  NAME" per FILE, in the order given; no FILE, or "-", reads
standard input. Names holding a backslash, newline or carriage return are
escaped behind a leading backslash, as orvexersum and the coreutils checksum
programs do, so that `orvexersum -c` can check the output. Exit status 0 when
every file was read, 1 otherwise or for a bad command line.
"""
import getopt
import os
import sys

from . import __version__, new

PROGRAM = "orvexer"
READ_BYTES = 1 << 18

USAGE = """\
Usage: python -m orvexer [OPTION]... [FILE]...
Print Orvexer checksums, as orvexersum does.

With no FILE, or when FILE is -, read standard input.
  -l, --length=BITS     digest size in bits: a multiple of 32 from 32 to 512;
                          default 256
      --tag             create a BSD-style checksum: ORVEXER-BITS (NAME) = HEX
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
  -h, --help            display this help and exit
      --version         output version information and exit

To check the lines (--check), use orvexersum.
Exit status: 0 if all went well, 1 if a file could not be read or the
command line was wrong.
"""

_PLAIN = frozenset(b"-_./:,+@%=^~")
_CONTROL_ESCAPES = {0x0A: b"\\n", 0x09: b"\\t", 0x0D: b"\\r"}


def _quote(name, always=False):
    """A name for an error message: as it is when plain, in shell quotes otherwise."""
    plain = not always and len(name) > 0
    control = False
    for c in name:
        if c < 0x20 or c == 0x7F:
            control = True
        if not (c >= 0x80 or 0x61 <= c <= 0x7A or 0x41 <= c <= 0x5A or 0x30 <= c <= 0x39 or c in _PLAIN):
            plain = False
    if plain:
        return name
    out = bytearray(b"'")
    for c in name:
        if c == 0x27:
            out += b"'\\''"
        elif control and (c < 0x20 or c == 0x7F):
            out += b"'$'" + _CONTROL_ESCAPES.get(c, b"\\%03o" % c) + b"''"
        else:
            out.append(c)
    out += b"'"
    return bytes(out)


def _error(message):
    sys.stderr.buffer.write(PROGRAM.encode() + b": " + message + b"\n")
    sys.stderr.buffer.flush()


def format_line(digest_bits, hexdigest, name, tag=False, zero=False):
    """The output line for one file, as bytes; name is bytes."""
    escape = not zero and any(c in name for c in b"\\\n\r")
    if escape:
        name = name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
    if tag:
        line = b"ORVEXER-%d (%s) = %s" % (digest_bits, name, hexdigest.encode())
    else:
        line = hexdigest.encode() + b"  " + name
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


def main(argv=None):
    args = sys.argv[1:] if argv is None else argv
    try:
        options, files = getopt.gnu_getopt(args, "l:zh", ["length=", "tag", "zero", "help", "version"])
    except getopt.GetoptError as e:
        _error(str(e).encode())
        _error(b"Try 'python -m orvexer --help' for more information.")
        return 1
    digest_bits, tag, zero = 256, False, False
    for opt, value in options:
        if opt in ("-l", "--length"):
            bits = int(value) if value.isascii() and value.isdigit() else -1
            if bits < 32 or bits > 512 or bits % 32 != 0:
                _error(b"invalid length: " + _quote(os.fsencode(value), always=True) +
                       b"; the digest size must be a multiple of 32 from 32 to 512 bits")
                return 1
            digest_bits = bits
        elif opt == "--tag":
            tag = True
        elif opt in ("-z", "--zero"):
            zero = True
        elif opt in ("-h", "--help"):
            sys.stdout.write(USAGE)
            return 0
        elif opt == "--version":
            sys.stdout.write("%s (Orvexer) %s\n" % (PROGRAM, __version__))
            return 0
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
        out.write(format_line(digest_bits, hexdigest, raw, tag, zero))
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
