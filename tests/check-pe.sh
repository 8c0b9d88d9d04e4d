#!/usr/bin/env bash
# Checks that a Windows build is a console program of the given format that
# imports no DLL beyond Windows' own.
#   check-pe.sh OBJDUMP EXE FORMAT    (FORMAT: pei-i386 or pei-x86-64)
set -euo pipefail
objdump=$1 exe=$2 format=$3
info=$("$objdump" -p "$exe")
if ! grep -q "file format $format\$" <<<"$info"; then
  echo "$exe: not $format: $(grep 'file format' <<<"$info")"
  exit 1
fi
if ! grep -Eq '^Subsystem[[:space:]]+0+3[[:space:]]+\(Windows CUI\)' <<<"$info"; then
  echo "$exe: not a console program: $(grep '^Subsystem' <<<"$info")"
  exit 1
fi
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$info" | sort -fu)
foreign=$(grep -Eiv '^(kernel32|msvcrt|user32|advapi32|ntdll)\.dll$' <<<"$dlls" || true)
if [ -n "$foreign" ]; then
  echo "$exe: imports DLLs that Windows lacks:" $foreign
  exit 1
fi
echo "$exe: $format console program, imports" $dlls
