#!/usr/bin/env bash
# quorvane-setup.exe's headers and resources, read field by field: a GUI program, its load-time
# imports, its manifest (execution level, common controls 6, DPI awareness), its version block
# and its icon group.
# Usage: exe_resources.sh EXE VERSION (the project's version, "0.1.0")
set -euo pipefail
exe=$1
version=$2
for tool in x86_64-w64-mingw32-objdump wrestool xmllint iconv od; do
  command -v "$tool" >/dev/null || { echo "exe_resources: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
expect() { # WHAT ACTUAL EXPECTED
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

# The optional header's subsystem: 2 is the Windows GUI (no console window).
subsystem=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '$1 == "Subsystem" { print $2 }')
expect "subsystem" "$subsystem" "00000002"

# Load-time imports only from Windows' known DLLs, which the loader takes from the system folder
# alone: anything else (winhttp, crypt32) would be looked for beside the executable, in a user's
# Downloads, before start-up can restrict the search; those are delay-loaded.
known="ADVAPI32.dll KERNEL32.dll SHELL32.dll SHLWAPI.dll USER32.dll GDI32.dll ole32.dll OLEAUT32.dll msvcrt.dll"
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '$1 == "DLL" && $2 == "Name:" { print $3 }' | sort -u)
for dll in $imports; do
  [[ " ${known,,} " == *" ${dll,,} "* ]] || expect "load-time import" "$dll" "only known DLLs ($known)"
done

# The manifest (type 24) with id 1, the one the loader reads for a process.
wrestool -x --raw -t 24 -n 1 "$exe" >"$work/manifest.xml"
field() { xmllint --xpath "string($1)" "$work/manifest.xml" 2>/dev/null || true; }
expect "execution level" "$(field "//*[local-name()='requestedExecutionLevel']/@level")" "asInvoker"
expect "uiAccess" "$(field "//*[local-name()='requestedExecutionLevel']/@uiAccess")" "false"
controls="//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity'][@name='Microsoft.Windows.Common-Controls']"
expect "common controls version" "$(field "$controls/@version")" "6.0.0.0"
expect "common controls key" "$(field "$controls/@publicKeyToken")" "6595b64144ccf1df"
expect "DPI awareness" "$(field "//*[local-name()='dpiAwareness']")" "PerMonitorV2, PerMonitor"
expect "DPI aware fallback" "$(field "//*[local-name()='dpiAware']")" "true/pm"

# The version block (type 16): the fixed part's numbers, then the strings.
wrestool -x --raw -t 16 "$exe" >"$work/version.bin"
od -An -v -tx1 "$work/version.bin" | tr -s ' \n' '\n\n' | sed '/^$/d' >"$work/version.hex"
mapfile -t bytes <"$work/version.hex"
word32() { # OFFSET: a little-endian 32-bit number
  echo $((0x${bytes[$1 + 3]}${bytes[$1 + 2]}${bytes[$1 + 1]}${bytes[$1]}))
}
signature=-1
for ((i = 0; i + 3 < ${#bytes[@]}; i += 4)); do
  if [[ ${bytes[i]}${bytes[i + 1]}${bytes[i + 2]}${bytes[i + 3]} == bd04effe ]]; then
    signature=$i
    break
  fi
done
if ((signature < 0)); then
  echo "FAILED: no fixed file information in the version block"
  failures=$((failures + 1))
else
  four_numbers() { # OFFSET of the MS word
    local ms ls
    ms=$(word32 "$1")
    ls=$(word32 $(($1 + 4)))
    echo "$((ms >> 16)).$((ms & 0xffff)).$((ls >> 16)).$((ls & 0xffff))"
  }
  expect "file version numbers" "$(four_numbers $((signature + 8)))" "$version.0"
  expect "product version numbers" "$(four_numbers $((signature + 16)))" "$version.0"
fi
# Names and values are UTF-16 texts ending in a zero; the value follows its name.
iconv -c -f UTF-16LE -t UTF-8 "$work/version.bin" | tr '\0' '\n' | sed '/^$/d' >"$work/strings"
string_value() { awk -v name="$1" 'found { print; exit } $0 ~ ("(^|[^A-Za-z])" name "$") { found = 1 }' "$work/strings"; }
expect "ProductName" "$(string_value ProductName)" "Quorvane Setup"
expect "FileDescription" "$(string_value FileDescription)" "Quorvane Setup"
expect "FileVersion" "$(string_value FileVersion)" "$version"
expect "ProductVersion" "$(string_value ProductVersion)" "$version"

# The icon group (type 14) with id 1, the app's icon, and its six images by size (0 means 256).
wrestool -x --raw -t 14 -n 1 "$exe" >"$work/group.bin"
mapfile -t group < <(od -An -v -tu1 "$work/group.bin" | tr -s ' \n' '\n\n' | sed '/^$/d')
count=$((group[4] + 256 * group[5]))
sizes=()
for ((i = 0; i < count; i++)); do
  width=${group[6 + 14 * i]}
  sizes+=($((width == 0 ? 256 : width)))
done
expect "icon sizes" "$(printf '%s\n' "${sizes[@]}" | sort -n | tr '\n' ' ')" "16 24 32 48 64 256 "
images=$(wrestool -l -t 3 "$exe" | grep -c -- '--type=3' || true)
expect "icon images" "$images" "6"

((failures == 0)) && echo "quorvane-setup.exe: headers and resources as expected"
((failures == 0))
