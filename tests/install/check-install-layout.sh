#!/usr/bin/env bash
# Installs the built tree into a scratch prefix with `cmake --install` and checks the
# layout: the program's own folder with the executable, page, reference folder and
# icons; the relative bin/ link; the desktop entry, icons, MIME type and metainfo; and
# nothing else. Also checks the icons copied beside the executable in the build tree.
# Usage: check-install-layout.sh <build dir> <source dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=${1:?build dir}
src=${2:?source dir}
need cmake cmake
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need file file
make_scratch

note "icons beside the built executable"
for size in $ICON_SIZES; do
  cmp -s "$src/res/icons/kelvarin-$size.png" "$build/icons/kelvarin-$size.png" \
    || fail "build tree: icons/kelvarin-$size.png missing or stale"
done

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; fail "cmake --install failed"; }
pkg="$prefix/lib/kelvarin"
share="$prefix/share"

note "the program's folder"
[ -x "$pkg/kelvarin" ] || fail "lib/kelvarin/kelvarin is missing or not executable"
file -b "$pkg/kelvarin" | grep -q '^ELF' || fail "lib/kelvarin/kelvarin is not an ELF executable"
# The window is a program of its own beside kelvarin, which alone loads the toolkit.
[ -x "$pkg/kelvarin-window" ] || fail "lib/kelvarin/kelvarin-window is missing or not executable"
[ -f "$pkg/html/kelvarin.html" ] || fail "lib/kelvarin/html/kelvarin.html is missing"
diff -r --exclude=rules-data.js "$src/html" "$pkg/html" || fail "installed html/ differs from the sources"
# The one file made when building: the rules file as the page's script.
cmp -s "$build/html/js/rules-data.js" "$pkg/html/js/rules-data.js" \
  || fail "lib/kelvarin/html/js/rules-data.js is missing or differs from the build's"
[ -f "$pkg/Reference Forms/index.html" ] || fail "lib/kelvarin/Reference Forms/index.html is missing"
diff -r --exclude=blank-examination-packet.pdf "$src/Reference Forms" "$pkg/Reference Forms" \
  || fail "installed Reference Forms/ differs from the sources"
for size in $ICON_SIZES; do
  cmp -s "$src/res/icons/kelvarin-$size.png" "$pkg/icons/kelvarin-$size.png" \
    || fail "lib/kelvarin/icons/kelvarin-$size.png missing or different"
done

note "bin/kelvarin link"
[ -L "$prefix/bin/kelvarin" ] || fail "bin/kelvarin is not a symbolic link"
[ "$(readlink "$prefix/bin/kelvarin")" = "../lib/kelvarin/kelvarin" ] \
  || fail "bin/kelvarin points to '$(readlink "$prefix/bin/kelvarin")', not ../lib/kelvarin/kelvarin"
[ "$(readlink -f "$prefix/bin/kelvarin")" = "$(readlink -f "$pkg/kelvarin")" ] || fail "bin/kelvarin does not resolve to the program"
# The link is relative, so the whole tree can move.
mv "$prefix" "$scratch/moved"
[ -x "$scratch/moved/bin/kelvarin" ] || fail "bin/kelvarin breaks when the prefix moves"
mv "$scratch/moved" "$prefix"

note "desktop integration"
desktop="$share/applications/$APP_ID.desktop"
[ -f "$desktop" ] || fail "share/applications/$APP_ID.desktop is missing"
desktop-file-validate "$desktop" >/dev/null || fail "installed desktop entry does not validate"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not in bin/"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
for size in $ICON_SIZES; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
  [ -f "$icon" ] || fail "hicolor ${size}x${size} icon missing"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "hicolor ${size}x${size} icon is $(png_size "$icon")"
done
[ -f "$share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "scalable icon missing"
metainfo="$share/metainfo/$APP_ID.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/$APP_ID.metainfo.xml is missing"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "installed metainfo does not validate"
[ -f "$share/mime/packages/kelvarin.xml" ] || fail "share/mime/packages/kelvarin.xml is missing"
grep -q "type=\"$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$desktop")\"" "$share/mime/packages/kelvarin.xml" \
  || fail "the desktop entry's MimeType is not defined by the installed MIME package"
grep -q "MIT License" "$share/doc/kelvarin/copyright" || fail "share/doc/kelvarin/copyright missing"

note "nothing else is installed"
expected="$scratch/expected"
{
  echo "bin/kelvarin"
  echo "lib/kelvarin/kelvarin"
  echo "lib/kelvarin/kelvarin-window"
  for size in $ICON_SIZES; do
    echo "lib/kelvarin/icons/kelvarin-$size.png"
    echo "share/icons/hicolor/${size}x${size}/apps/kelvarin.png"
  done
  echo "share/icons/hicolor/scalable/apps/kelvarin.svg"
  echo "share/applications/$APP_ID.desktop"
  echo "share/metainfo/$APP_ID.metainfo.xml"
  echo "share/mime/packages/kelvarin.xml"
  echo "share/doc/kelvarin/copyright"
} | sort > "$expected"
(cd "$prefix" && find . \( -type f -o -type l \) ! -path './lib/kelvarin/html/*' \
   ! -path './lib/kelvarin/Reference Forms/*' -printf '%P\n' | sort) > "$scratch/actual"
diff -u "$expected" "$scratch/actual" || fail "the installed files differ from the expected list"
echo "install layout OK"
