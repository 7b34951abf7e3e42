#!/usr/bin/env bash
# Fails when a C++ source is not as clang-format writes it (the repository's .clang-format): every
# .h and .cpp under src/, tests/ and bench/ that git tracks or would add, so build folders and
# other ignored files never count. Changes nothing; names each file and line that differs.
# Usage: format-check.sh SOURCE-DIR
set -euo pipefail

root=${1:?usage: format-check.sh SOURCE-DIR}
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format-check: clang-format not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format-check: $root is not a git checkout; the list of sources comes from git" >&2
  exit 1
fi

cd "$root"
files=()
while IFS= read -r -d '' file; do
  # A file deleted but not yet staged is still listed.
  [[ -f $file ]] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- \
  'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp')
if ((${#files[@]} == 0)); then
  echo "format-check: git lists no C++ sources under $root" >&2
  exit 1
fi

if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "format-check: the files above are not as clang-format writes them;" \
    "clang-format -i FILE rewrites one" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files, each as $(clang-format --version) writes it"
