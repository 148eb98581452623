# Makes sure the Debian packages a command needs are installed: installs the missing ones when
# run as root, otherwise prints the apt-get line and stops.
# Sourced by run-door (the door's packages) and run-tests (those and the tests' too).

# Building the door, its tools and the kit.
DELKOR_DOOR_PACKAGES=(cmake g++ make pkg-config libtelnet-dev libvterm-dev)
# The tests, the benchmarks and the package check.
DELKOR_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev valgrind python3-pyte tmux lrzsz
  dpkg-dev file lintian)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}
