# Shared by scripts/run and scripts/test: installs what is missing and builds into build/.
# Sourced, not run.

KELBO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

KELBO_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libgtest-dev libbenchmark-dev libstb-dev
  # the Debian package and the checks of what it installs
  dpkg-dev lintian desktop-file-utils appstream
  # what Qt's xcb platform needs to open a window
  libxcb-cursor0 libxkbcommon-x11-0 libxcb-icccm4 libxcb-image0 libxcb-keysyms1
  libxcb-randr0 libxcb-render-util0 libxcb-shape0 libxcb-xinerama0 libxcb-xkb1
  # the screen and window manager of the tests that run in real windows, and the
  # keys and clicks they send through it
  xvfb openbox x11-utils xdotool
  # the start-up benchmark watches the screen for the window through xcb
  libxcb1-dev
  fonts-dejavu-core
  # another program that pastes what the viewer copies
  xclip
  # a session bus of the tests' own, on which a file manager of theirs is asked to show a file
  dbus-daemon
)

kelbo_install() {
  kelbo_install_packages "${KELBO_PACKAGES[@]}"
}

# kelbo_install_packages PACKAGE...: installs those of them that are missing.
kelbo_install_packages() {
  # One query for all of them: dpkg-query takes a while to start.
  local installed missing=() p
  installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
    sed -n 's/^installed //p' | tr '\n' ' ') "
  for p in "$@"; do
    [[ $installed == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kelbo_build DIR [cmake options...]: configures once, then builds incrementally. The
# options are a preset of CMakePresets.json (--preset linux) or plain cache settings.
kelbo_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$KELBO_ROOT" -B "$dir" -G Ninja "$@" || return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}

# kelbo_sanitized_tests [DETECT_LEAKS]: builds the image kit and the demo reader with their
# tests under AddressSanitizer and UBSan (build/sanitize) and runs the tests, leak checks
# on unless DETECT_LEAKS is 0. The files the tests make are kept in build/sanitize/seeds,
# complete once the run is over: scripts/fuzz seeds its targets from them rather than
# building and running the same tests again.
kelbo_sanitized_tests() {
  local dir=$KELBO_ROOT/build/sanitize
  kelbo_build "$dir" --preset linux-sanitize || return 1
  rm -rf "$dir/seeds" "$dir/seeds.new"
  mkdir -p "$dir/seeds.new"
  KELBO_FUZZ_SEEDS=$dir/seeds.new ASAN_OPTIONS=detect_leaks=${1:-1} \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
  local status=$?
  mv "$dir/seeds.new" "$dir/seeds" && touch "$dir/seeds"
  return $status
}
