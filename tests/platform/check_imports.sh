#!/usr/bin/env bash
# Each Windows program imports only DLLs that every Windows has: no C++
# runtime, libgcc or winpthread DLL beside it.
#   check_imports.sh OBJDUMP PROGRAM.exe...
set -uo pipefail
objdump=$1
shift
allowed=' kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll comctl32.dll comdlg32.dll version.dll msvcrt.dll '
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "FAIL $exe: no import table found"
    status=1
    continue
  fi
  for dll in $dlls; do
    lower=${dll,,}
    case $allowed in
      *" $lower "*) ;;
      # The universal C runtime's forwarders.
      *) if [[ $lower == api-ms-win-crt-*.dll || $lower == ucrtbase.dll ]]; then :; else
           echo "FAIL $(basename "$exe"): unexpected DLL $dll"
           status=1
         fi ;;
    esac
  done
  [ $status -eq 0 ] && echo "ok   $(basename "$exe"): $(echo $dlls)"
done
exit $status
