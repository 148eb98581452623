#!/usr/bin/env bash
# The package as a sysop and a door author get it, from a clean build with the tests off
# (libtelnet and libvterm the only libraries needed), built as a packager builds it: Debian's build flags,
# warnings not errors.
#   - installed into a temporary prefix, every file in its place, every program with its
#     manual page and a --version;
#   - the example door built outside the tree against that prefix and called once;
#   - the Debian package made, listed and checked with lintian.
# usage: tests/package/check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

echo "== package build in $build (DELKOR_TESTS=OFF, Debian's build flags)"
rm -rf "$build"
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DDELKOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

echo "== installed into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=(
  bin/morvane bin/delkor-drop bin/delkor-console bin/delkor-launch lib/morvane/command.com
  share/man/man1/morvane.1.gz share/man/man1/delkor-drop.1.gz
  share/man/man1/delkor-console.1.gz share/man/man1/delkor-launch.1.gz
  share/man/man1/command.com.1.gz
  share/morvane/examples/bbs/MORVANE.CFG share/morvane/examples/bbs/DEMO.ANS
  share/morvane/examples/door/hello_door.cpp share/morvane/examples/door/CMakeLists.txt
  share/doc/morvane/copyright
  include/delkor/doorkit/control/door_control.h include/delkor/doorkit/io/door_io.h
  include/delkor/comm/comport.h include/delkor/platform/boot/boot.h
  lib/libdelkor_doorkit.a lib/libdelkor_comm.a lib/libdelkor_platform.a
  lib/cmake/delkor/delkorConfig.cmake lib/cmake/delkor/delkorConfigVersion.cmake
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
if find "$prefix/include" -name '*test*' -o -name '*_rig.h' | grep .; then
  echo "test helpers installed among the headers"; exit 1
fi
for program in "$prefix"/bin/* "$prefix"/lib/morvane/command.com; do
  name=$(basename "$program")
  [ -f "$prefix/share/man/man1/$name.1.gz" ] || { echo "no manual page for $name"; exit 1; }
  # morvane's own --version comes with its command line (apply/main.cpp).
  "$program" --version | grep -q '[0-9]\.[0-9]' || { echo "$name --version"; exit 1; }
done

echo "== examples/door built against the installed kit, one call"
cmake -S examples/door -B "$scratch/door" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/door" -j"$jobs" >/dev/null
/usr/bin/python3 tests/package/hello_call.py "$scratch/door/hello_door" "$prefix"

echo "== Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/morvane_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/include/delkor/.*\.h$'
dpkg-deb --field "$deb" Depends | grep -q libtelnet || { echo "no libtelnet dependency"; exit 1; }
lintian --fail-on error,warning "$deb"
