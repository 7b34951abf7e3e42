#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need, and the page's npm tooling
# (its bundler included: no build of the page works without it).
# Idempotent and prompt-free; safe to run on every invocation.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl
  clang clang-format libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libsecret-1-dev libcurl4-openssl-dev
  nlohmann-json3-dev libtomlplusplus-dev libcpp-httplib-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-apps imagemagick xdotool libxml2-utils webkit2gtk-driver
  gnome-keyring dbus dbus-x11 libsecret-tools
  jq curl iproute2 tmux
  librsvg2-bin
  g++-mingw-w64-x86-64-posix wine64 icoutils osslsigncode
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages from a folder's package-lock.json, installed again only when the lock file changed
# since the last install there.
install_locked() { # FOLDER [NPM-OPTIONS...]
  local folder=$1
  shift
  if [[ ! -f $folder/node_modules/.qv-installed-lock ]] ||
    ! cmp -s "$folder/package-lock.json" "$folder/node_modules/.qv-installed-lock"; then
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error "$@")
    cp "$folder/package-lock.json" "$folder/node_modules/.qv-installed-lock"
  fi
}

# The page's tooling: the bundler every build of the page needs, and the test tools.
cd "$(dirname "$0")/.."
install_locked .
# Claude Code as npm installs it for Windows users, for the Wine suite. npm installs a package
# for another system only as an optional dependency, and only when told which system.
windows_claude=tests/windows/claude_code
install_locked "$windows_claude" --os=win32 --cpu=x64
# npm before 10.1 knows no --os or --cpu and skips the package without a word.
if [[ ! -f $windows_claude/node_modules/@anthropic-ai/claude-code-win32-x64/claude.exe ]]; then
  rm -f "$windows_claude/node_modules/.qv-installed-lock"
  echo "install-deps: npm $(npm --version) did not install Claude Code for Windows" \
    "($windows_claude); installing another system's package needs npm 10.1 or later" >&2
  exit 1
fi
