#!/usr/bin/env bash
# Makes a release of the Windows app from the commit the tree is at: builds quorvane-setup.exe as
# it ships (the windows-release preset, in a build folder of its own, from scratch), signs it with
# Authenticode and writes it with its SHA256SUMS into one output folder.
#
# Usage: scripts/release.sh [--out DIR] [--unsigned-test-build]
#   --out DIR               the output folder (default build/quorvane-setup-VERSION, or
#                           build/quorvane-setup-VERSION-unsigned-test); it must not hold files yet
#   --unsigned-test-build   no signature: a build to test with, never to publish
#
# The signing material comes from the environment, never from the command line:
#   QV_SIGN_PKCS12          the code-signing certificate with its private key (.pfx / .p12)
#   QV_SIGN_PASSWORD        its password, or
#   QV_SIGN_PASSWORD_FILE   a file whose first line is its password
#   QV_TIMESTAMP_URL        an RFC 3161 time-stamp server (optional)
#
# Two runs on the same commit give the same bytes before signing; `docs/windows.md` and the
# README say how to compare a rebuild with a published file.
set -euo pipefail
umask 022

say() { printf 'release: %s\n' "$*"; }
refuse() {
  printf 'release: %s\n' "$*" >&2
  exit 1
}
usage() {
  echo "usage: scripts/release.sh [--out DIR] [--unsigned-test-build]" >&2
  exit 2
}

# The password is taken out of the environment at once: nothing this script starts inherits it.
password=
password_given=false
if [[ -n ${QV_SIGN_PASSWORD+set} ]]; then
  password=$QV_SIGN_PASSWORD
  password_given=true
fi
password_file=${QV_SIGN_PASSWORD_FILE:-}
pkcs12=${QV_SIGN_PKCS12:-}
timestamp_url=${QV_TIMESTAMP_URL:-}
unset QV_SIGN_PASSWORD QV_SIGN_PASSWORD_FILE QV_SIGN_PKCS12

out=
unsigned=false
while (($#)); do
  case $1 in
    --out)
      (($# >= 2)) || usage
      out=$2
      shift 2
      ;;
    --unsigned-test-build)
      unsigned=true
      shift
      ;;
    *) usage ;;
  esac
done

# A relative --out names a folder from where the script was started.
[[ -z $out || $out == /* ]] || out=$PWD/$out
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

tools=(git cmake ninja x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres sha256sum)
$unsigned || tools+=(osslsigncode openssl)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null ||
    refuse "$tool is missing (scripts/install-deps.sh installs it)"
done

# Only a commit is released: a change not committed (or a file not yet added, which the build's
# globs would pick up) would make an exe that nobody can rebuild.
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || refuse "$source_dir is not a git checkout"
changes=$(git status --porcelain --untracked-files=all)
if [[ -n $changes ]]; then
  refuse "the tree has changes that are not committed; a release is built from a commit only:"$'\n'"$changes"
fi
commit=$(git rev-parse HEAD)

# The signing material, checked before the long build.
if $unsigned; then
  [[ -z $pkcs12 ]] || say "QV_SIGN_PKCS12 is set, but this is an unsigned test build: not signing"
else
  if [[ -z $pkcs12 ]]; then
    refuse "no code-signing certificate: set QV_SIGN_PKCS12 to the PKCS#12 file and give its" \
      "password in QV_SIGN_PASSWORD or QV_SIGN_PASSWORD_FILE. An exe without a signature is not" \
      "a release; for one to test with only, run: scripts/release.sh --unsigned-test-build"
  fi
  [[ -f $pkcs12 && -r $pkcs12 ]] || refuse "the certificate file $pkcs12 cannot be read"
  if [[ -n $password_file ]]; then
    $password_given && refuse "give the password in QV_SIGN_PASSWORD or QV_SIGN_PASSWORD_FILE, not both"
    [[ -f $password_file && -r $password_file ]] ||
      refuse "the password file $password_file cannot be read"
    IFS= read -r password <"$password_file" || [[ -n $password ]] ||
      refuse "the password file $password_file is empty"
    password_given=true
  fi
  $password_given ||
    refuse "no password for $pkcs12: set QV_SIGN_PASSWORD or QV_SIGN_PASSWORD_FILE"
  # The password reaches a program only through a pipe, never as an argument. Certificates from
  # older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
  legacy=()
  read_pkcs12() {
    openssl pkcs12 "${legacy[@]}" -in "$pkcs12" -passin fd:3 "$@" 3< <(printf '%s' "$password") 2>/dev/null
  }
  if ! read_pkcs12 -noout; then
    legacy=(-legacy)
    read_pkcs12 -noout ||
      refuse "the certificate $pkcs12 does not open with the password given (a wrong password, or not a PKCS#12 file)"
  fi
  publisher=$(read_pkcs12 -nokeys -clcerts | openssl x509 -noout -subject -nameopt utf8,sep_comma_plus_space |
    sed 's/^subject= *//')
fi

# Everything the toolchain could take from the machine is fixed: the commit's time for tools that
# honour SOURCE_DATE_EPOCH, the time zone and the collation order.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

# From scratch every time: a release never builds on what an earlier configuration left.
build_dir=$source_dir/build/release-windows
rm -rf "$build_dir"
say "configuring commit $commit in $build_dir"
cmake --preset windows-release -B "$build_dir" >/dev/null || refuse "configuring the build failed"

# The names and the version compiled into the exe, as the configuration wrote them down.
product='' site='' version=''
while IFS='=' read -r key value; do
  case $key in
    product) product=$value ;;
    site) site=$value ;;
    version) version=$value ;;
  esac
done <"$build_dir/release-facts.txt"
[[ -n $product && -n $site && -n $version ]] ||
  refuse "$build_dir/release-facts.txt lacks the product name, the site or the version"

if [[ -z $out ]]; then
  out=$source_dir/build/quorvane-setup-$version
  $unsigned && out+=-unsigned-test
fi
# An earlier release stays as it was.
if [[ -e $out ]] && [[ ! -d $out || -n $(ls -A "$out") ]]; then
  refuse "$out already holds files: remove it or choose another --out"
fi

say "building quorvane-setup.exe $version"
cmake --build "$build_dir" --target quorvane-setup || refuse "the build failed: no release made"
unsigned_exe=$build_dir/quorvane-setup.exe

mkdir -p "$out"
# Files appear in the output folder only when both are complete.
staging=$(mktemp -d "$out/.staging.XXXXXX")
trap 'rm -rf "$staging"' EXIT

if $unsigned; then
  cp "$unsigned_exe" "$staging/quorvane-setup.exe"
else
  timestamp_args=()
  if [[ -n $timestamp_url ]]; then
    timestamp_args=(-ts "$timestamp_url")
  else
    say "no time-stamp server configured (QV_TIMESTAMP_URL): signing without a time stamp, so" \
      "Windows stops accepting the signature when the certificate expires"
  fi
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass /dev/fd/3 -h sha256 -n "$product" -i "$site" \
    "${timestamp_args[@]}" -in "$unsigned_exe" -out "$staging/quorvane-setup.exe" \
    3< <(printf '%s' "$password") >"$staging/sign.log" 2>&1; then
    cat "$staging/sign.log" >&2
    refuse "signing failed${timestamp_url:+ (time-stamp server $timestamp_url)}: no release made"
  fi
  rm -f "$staging/sign.log"
fi
(cd "$staging" && sha256sum quorvane-setup.exe >SHA256SUMS)
mv "$staging/quorvane-setup.exe" "$staging/SHA256SUMS" "$out/"

read -r exe_sum _ <"$out/SHA256SUMS"
read -r unsigned_sum _ < <(sha256sum "$unsigned_exe")
echo
if $unsigned; then
  say "UNSIGNED TEST BUILD, not a release: do not publish it"
else
  say "Quorvane Setup $version, signed by: $publisher"
  say "time stamp: ${timestamp_url:-none}"
fi
say "commit:  $commit"
say "made in: $out"
say "  quorvane-setup.exe  $(stat -c %s "$out/quorvane-setup.exe") bytes, sha256 $exe_sum"
say "  SHA256SUMS"
say "before signing, sha256 $unsigned_sum (a rebuild of this commit gives the same)"
