#!/usr/bin/env bash
# check_windows_binaries.sh OBJDUMP PLUGIN_DLL PROGRAM...: the plugin and the programs (its host, the
# server) need no DLL but Windows' own (the C and C++ runtimes and winpthreads are linked in), and the plugin
# exports its two registration entry points and nothing else.
set -euo pipefail

objdump="$1"
plugin="$2"
shift 2
system_dlls='^(kernel32|msvcrt|ole32|oleaut32|user32|advapi32|shell32|combase|windowscodecs|ntdll|ws2_32|mswsock|bcrypt)\.dll$'

status=0
for binary in "$plugin" "$@"; do
  while read -r dll; do
    if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
      echo "$(basename "$binary") imports $dll, which is not part of Windows"
      status=1
    fi
  done < <("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

exports=$("$objdump" -p "$plugin" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' PixmillWindowsPluginCApiRegisterWithRegistrar \
  _Z41PixmillWindowsPluginRegisterWithRegistrarP17QvPluginRegistrar | sort)
if [ "$exports" != "$expected" ]; then
  printf '%s exports:\n%s\nexpected:\n%s\n' "$(basename "$plugin")" "$exports" "$expected"
  status=1
fi
[ "$status" -ne 0 ] || echo "imports: Windows' own DLLs only; exports: the two registration entry points"
exit "$status"
