#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# orvexersum's manual page renders without warnings and names every option
# that --help lists. Usage: check_manpage.sh PROGRAM PAGE [EMULATOR...]
# (a cross build runs PROGRAM under the emulator's command).
set -eu
tool=$1
page=$2
shift 2

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi

# Wide lines, so that no option is broken at a hyphen.
text=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
options=$("$@" "$tool" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--?[a-zA-Z-]+')
if [ -z "$options" ]; then
    echo "no options found in the output of $tool --help"
    exit 1
fi
status=0
for opt in $options; do
    if ! printf '%s\n' "$text" | grep -qE -- "(^|[^a-zA-Z-])$opt([^a-zA-Z-]|\$)"; then
        echo "not in the manual page: $opt"
        status=1
    fi
done
exit $status
