#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop needs:
# the programs, their help, the .desktop entries (desktop-file-validate when
# it is installed) naming programs and icons that are there, the icon theme's
# sizes; and that the Windows resource scripts compile (mingw-w64's windres)
# into an icon and the version information.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for p in quorvelw mervik quorvel; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
done
for book in quorvelw mervik; do
  [ -f "$prefix/share/quorvel/help/$book/index.html" ] || fail "the help of $book not installed"
done

for p in quorvelw mervik; do
  entry="$prefix/share/applications/$p.desktop"
  [ -f "$entry" ] || fail "$p.desktop not installed"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "$p.desktop does not validate"
  fi
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "$p.desktop runs $exec_name, which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
  for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon $icon"
    # The PNG header's width and height (bytes 16-23, big-endian).
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
  done
done

windres=$(command -v x86_64-w64-mingw32-windres || true)
if [ -n "$windres" ]; then
  for p in quorvelw:3,5,0,0 mervik:1,4,0,0; do
    name=${p%%:*}
    version=${p#*:}
    "$windres" -I /usr/share/mingw-w64/include "$build/$name.rc" -O res -o "$prefix/$name.res" ||
      fail "$name.rc does not compile"
    "$windres" "$prefix/$name.res" -O rc -o "$prefix/$name.back.rc" || fail "$name.res cannot be read back"
    grep -q "FILEVERSION ${version//,/, }" "$prefix/$name.back.rc" || fail "$name.rc: no FILEVERSION $version"
    grep -q 'RT_GROUP_ICON' "$prefix/$name.back.rc" || fail "$name.rc: no icon"
    # The description in Russian letters (UTF-16 code points 0x04xx).
    grep -q 'FileDescription", L"\\x04' "$prefix/$name.back.rc" || fail "$name.rc: the description is not Cyrillic"
    grep -q "OriginalFilename" "$prefix/$name.back.rc" || fail "$name.rc: no file name"
  done
else
  echo "check_install: no mingw-w64 windres; the Windows resources were not compiled"
fi
echo "check_install: all present"
