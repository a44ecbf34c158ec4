# scripts/common.sh: what the README's commands share (sourced, not run).

LETTRIUM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and the benchmarks need.
LETTRIUM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libncurses-dev libgtest-dev libgmock-dev
  tmux clang libclang-rt-dev
  libsqlite3-dev libbenchmark-dev sqlite3 unzip 7zip locales
)

# Installs the packages that are missing; apt-get update runs once, only when needed.
lettrium_install_packages() {
  local missing=() p
  for p in "${LETTRIUM_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages (run as root to install them): ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q "${missing[@]}"
}

# lettrium_build <build dir> [cmake options...]: configures (once) and builds with every core.
lettrium_build() {
  local dir=$1; shift
  cmake -S "$LETTRIUM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$(nproc)"
}

# lettrium_ctest <build dir> [ctest options...]
# Every test runs once: a test that fails is a fault to find. Tests wait for what they watch
# (a tmux pane, a child process) by polling with generous bounds, never on a deadline.
lettrium_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@"
}
