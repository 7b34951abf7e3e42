#!/usr/bin/env bash
# The release as a user receives it. scripts/release.sh runs on a commit of this tree, signed with
# a throw-away code-signing authority made here, and again on the same commit checked out in
# another folder as an unsigned test build. Checked:
# - what it refuses before building: no certificate, changes not committed, a wrong password, an
#   output folder that already holds files (with the password read from a file);
# - the signed exe: valid against the throw-away authority only, SHA-256, the product name and the
#   site in the signature, no time stamp, the signature covers the file up to its end, and a byte
#   changed anywhere breaks it; SHA256SUMS matches; the version block carries the project version;
# - the password never appears in an argument or the environment of a program the script starts,
#   nor in what it prints;
# - reproducible: the second build's bytes equal the first's before signing, and the published
#   signature attached to the rebuild gives back the published file.
# Both builds run from scratch without the compiler cache, so neither a cached object nor the
# build folder can hide a difference. Usage: signed_release.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
for tool in git openssl osslsigncode x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump sha256sum; do
  command -v "$tool" >/dev/null || { echo "signed_release: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ -d $source_dir/node_modules/esbuild ]] ||
  { echo "signed_release: node_modules missing (scripts/install-deps.sh)" >&2; exit 1; }

source "$source_dir/tests/integration/support/processes.sh"
qv_mark_processes
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-release.XXXXXX")
cleanup() {
  qv_end_marked "$QV_OWN_MARK" "signed_release" || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
contains() { [[ $1 == *"$2"* ]]; }

# Two builds from scratch, as a rebuilder's machine would make them: no compiler cache.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CMAKE_RC_COMPILER_LAUNCHER
export CCACHE_DISABLE=1 CMAKE_BUILD_PARALLEL_LEVEL=2
unset QV_SIGN_PKCS12 QV_SIGN_PASSWORD QV_SIGN_PASSWORD_FILE QV_TIMESTAMP_URL

# The tree as it is (committed or not) becomes one commit in a repository of its own, checked out
# a second time in another folder. The page's tooling is shared, outside what git sees.
first=$work/first/quorvane-setup
second=$work/second/rebuild
mkdir -p "$first"
git -C "$source_dir" ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' path; do
    [[ -e $source_dir/$path || -L $source_dir/$path ]] && printf '%s\0' "$path"
  done | tar -C "$source_dir" --null -T - -cf - | tar -C "$first" -xf -
git -C "$first" -c init.defaultBranch=main init -q
git -C "$first" add -A
GIT_AUTHOR_DATE=2026-01-02T03:04:05Z GIT_COMMITTER_DATE=2026-01-02T03:04:05Z \
  git -C "$first" -c user.name="Release test" -c user.email=release@test.invalid commit -q -m "Released"
git clone -q "$first" "$second"
for tree in "$first" "$second"; do
  ln -s "$source_dir/node_modules" "$tree/node_modules"
  echo /node_modules >>"$tree/.git/info/exclude"
done

# The throw-away authority and the publisher's certificate it signs, and an unrelated authority.
keys=$work/keys
mkdir -m 700 "$keys"
cat >"$keys/openssl.cnf" <<'EOF'
[req]
distinguished_name = dn
[dn]
[authority]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[publisher]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
make_authority() { # NAME SUBJECT
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.pem" -days 2 \
    -subj "$2" -config "$keys/openssl.cnf" -extensions authority 2>/dev/null
}
make_authority authority "/CN=Quorvane release test authority"
make_authority other "/CN=Another authority"
openssl req -newkey rsa:2048 -nodes -keyout "$keys/publisher.key" -out "$keys/publisher.csr" \
  -subj "/CN=Quorvane Release Test Publisher/O=Quorvane" -config "$keys/openssl.cnf" 2>/dev/null
openssl x509 -req -in "$keys/publisher.csr" -CA "$keys/authority.pem" -CAkey "$keys/authority.key" \
  -CAcreateserial -out "$keys/publisher.pem" -days 2 -extfile "$keys/openssl.cnf" \
  -extensions publisher 2>/dev/null
# A password with spaces and quotes, as people choose them.
password="throw-away \"pass\" 'word' $RANDOM$RANDOM"
printf '%s\n' "$password" >"$keys/password"
printf 'not the password\n' >"$keys/wrong-password"
openssl pkcs12 -export -inkey "$keys/publisher.key" -in "$keys/publisher.pem" \
  -certfile "$keys/authority.pem" -out "$keys/publisher.p12" -passout "file:$keys/password"

# The programs that see the password are wrapped: each call's arguments and environment are kept.
bin=$work/bin
mkdir "$bin"
for program in osslsigncode openssl; do
  cat >"$bin/$program" <<EOF
#!/usr/bin/env bash
{ printf 'call: %s\n' "\$*"; env; } >>"$work/calls.log"
exec $(command -v "$program") "\$@"
EOF
  chmod +x "$bin/$program"
done

release() { # TREE [ENV=VALUE...] -- [ARGS...]: the script's output in $work/output, its status in $status
  local tree=$1 settings=()
  shift
  while [[ $1 != -- ]]; do
    settings+=("$1")
    shift
  done
  shift
  status=0
  # Exported from a subshell: no program's arguments hold the password, not even here.
  (
    ((${#settings[@]} == 0)) || export "${settings[@]}"
    PATH="$bin:$PATH" exec nice -n 10 "$tree/scripts/release.sh" "$@"
  ) >"$work/output" 2>&1 || status=$?
}
expect_refusal() { # WHAT EXPECTED-TEXT
  if ((status != 1)) || ! contains "$(<"$work/output")" "$2"; then
    fail "$1: expected a refusal saying '$2', got status $status:"
    sed 's/^/    /' "$work/output"
  fi
}

# Refused before anything is built.
release "$first" -- --out "$work/refused"
expect_refusal "no certificate" "--unsigned-test-build"
[[ ! -e $work/refused ]] || fail "no certificate: an output folder was made"
touch "$first/new-file.cpp"
release "$first" -- --unsigned-test-build --out "$work/refused"
expect_refusal "a file not added" "not committed"
rm "$first/new-file.cpp"
echo "// changed" >>"$first/src/brand/brand_profile.cpp"
release "$first" -- --unsigned-test-build --out "$work/refused"
expect_refusal "a changed file" "not committed"
git -C "$first" checkout -q -- src/brand/brand_profile.cpp
release "$first" QV_SIGN_PKCS12="$keys/publisher.p12" QV_SIGN_PASSWORD_FILE="$keys/wrong-password" -- \
  --out "$work/refused"
expect_refusal "a wrong password" "does not open with the password"
! grep -q "not the password" "$work/output" || fail "the wrong password was printed"
mkdir "$work/earlier"
echo "an earlier release" >"$work/earlier/quorvane-setup.exe"
release "$first" QV_SIGN_PKCS12="$keys/publisher.p12" QV_SIGN_PASSWORD_FILE="$keys/password" -- \
  --out "$work/earlier"
expect_refusal "an output folder with files (the password from a file opens the certificate)" \
  "already holds files"
[[ $(<"$work/earlier/quorvane-setup.exe") == "an earlier release" ]] ||
  fail "the earlier release was changed"

# The release.
release "$first" QV_SIGN_PKCS12="$keys/publisher.p12" QV_SIGN_PASSWORD="$password" -- --out "$work/release"
cp "$work/output" "$work/release-output"
if ((status != 0)); then
  fail "the release failed with status $status:"
  tail -n 40 "$work/release-output" | sed 's/^/    /'
  exit 1
fi
contains "$(<"$work/release-output")" "no time-stamp server configured" ||
  fail "the release does not say that it signed without a time stamp"
# No argument, no environment, no output ever holds the password.
if grep -qF -- "$password" "$work/calls.log" "$work/release-output"; then
  fail "the password appears in a program's arguments or environment, or in the output"
fi
grep -q '^call: sign ' "$work/calls.log" || fail "osslsigncode was not called through its wrapper"

exe=$work/release/quorvane-setup.exe
listing=$(cd "$work/release" && ls -A | tr '\n' ' ')
[[ $listing == "SHA256SUMS quorvane-setup.exe " ]] || fail "the output folder holds: $listing"
(cd "$work/release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the exe"

verify() { # FILE AUTHORITY: osslsigncode's report in $report, its status in $verified
  verified=0
  report=$(osslsigncode verify -in "$1" -CAfile "$2" 2>&1) || verified=$?
}
verify "$exe" "$keys/authority.pem"
if ((verified != 0)) || ! contains "$report" "Signature verification: ok"; then
  fail "the signature does not verify against the throw-away authority:"
  sed 's/^/    /' <<<"$report"
fi
for field in "Message digest algorithm  : SHA256" "Text description: Quorvane Setup" \
  "URL description: https://quorvane.com" "Timestamp is not available"; do
  contains "$report" "$field" || fail "the signature lacks '$field'"
done
current=$(sed -n 's/^Current message digest *: *\([0-9A-F]*\).*/\1/p' <<<"$report")
calculated=$(sed -n 's/^Calculated message digest *: *\([0-9A-F]*\).*/\1/p' <<<"$report")
[[ -n $current && $current == "$calculated" ]] ||
  fail "the signed digest '$current' is not the file's digest '$calculated'"
# The certificate table is the last thing in the file: nothing follows the signature unsigned.
read -r _ _ table_offset table_size _ < <(x86_64-w64-mingw32-objdump -p "$exe" | grep 'Security Directory')
size=$(stat -c %s "$exe")
((0x$table_size > 0 && 0x$table_offset + 0x$table_size == size)) ||
  fail "the certificate table (at 0x$table_offset, 0x$table_size bytes) does not end the file ($size bytes)"
verify "$exe" "$keys/other.pem"
((verified != 0)) || fail "the signature verifies against an authority that did not sign it"

# A byte changed in the DOS stub, in the middle of the code, or just before the signature.
for offset in 80 $((size / 2)) $((0x$table_offset - 1)); do
  cp "$exe" "$work/changed.exe"
  byte=$(od -An -tu1 -j "$offset" -N1 "$exe" | tr -d ' ')
  printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of="$work/changed.exe" bs=1 seek="$offset" conv=notrunc status=none
  verify "$work/changed.exe" "$keys/authority.pem"
  ((verified != 0)) || fail "the signature still verifies with the byte at $offset changed"
done

bash "$source_dir/tests/windows/exe_resources.sh" "$exe" "$version" >"$work/resources" ||
  { fail "the released exe's resources:"; sed 's/^/    /' "$work/resources"; }

# The same commit rebuilt elsewhere, unsigned.
release "$second" -- --unsigned-test-build --out "$work/test-build"
if ((status != 0)); then
  fail "the unsigned test build failed with status $status:"
  tail -n 40 "$work/output" | sed 's/^/    /'
  exit 1
fi
contains "$(<"$work/output")" "UNSIGNED TEST BUILD, not a release" ||
  fail "the unsigned test build does not say it is not a release"
rebuilt=$work/test-build/quorvane-setup.exe
(cd "$work/test-build" && sha256sum --quiet -c SHA256SUMS) || fail "the test build's SHA256SUMS does not match"
read -r _ _ _ rebuilt_table_size _ < <(x86_64-w64-mingw32-objdump -p "$rebuilt" | grep 'Security Directory')
((0x$rebuilt_table_size == 0)) || fail "the unsigned test build carries a signature"

if ! cmp -s "$first/build/release-windows/quorvane-setup.exe" "$rebuilt"; then
  fail "two builds of one commit differ before signing ($(cmp -l "$first/build/release-windows/quorvane-setup.exe" "$rebuilt" | wc -l) bytes), first at:"
  cmp -l "$first/build/release-windows/quorvane-setup.exe" "$rebuilt" | head -n 5 | sed 's/^/    /'
fi
# A rebuilder's check: the published signature attached to the rebuild gives the published file.
osslsigncode extract-signature -in "$exe" -out "$work/signature.p7" >/dev/null
osslsigncode attach-signature -sigin "$work/signature.p7" -CAfile "$keys/authority.pem" \
  -in "$rebuilt" -out "$work/reattached.exe" >/dev/null 2>&1 || true
cmp -s "$work/reattached.exe" "$exe" ||
  fail "the published signature attached to the rebuild does not give the published file"

((failures == 0)) && echo "release: signed, verified and rebuilt to the same bytes"
((failures == 0))
