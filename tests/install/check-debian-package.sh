#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its control fields, contents and
# maintainer scripts, then installs it into a throwaway root with dpkg, checks the
# installed layout and that the maintainer scripts refreshed the desktop caches,
# and purges it again.
# Usage: check-debian-package.sh <build dir> <source dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=${1:?build dir}
src=${2:?source dir}
need cpack cmake
need dpkg dpkg
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need update-desktop-database desktop-file-utils
need update-mime-database shared-mime-info
need gtk-update-icon-cache gtk-update-icon-cache
make_scratch

arch=$(dpkg --print-architecture)
# The package carries the blank examination packet, printed by the program itself.
cmake --build "$build" --target kelvarin_blank_packet >"$scratch/packet.log" 2>&1 \
  || { cat "$scratch/packet.log"; fail "the blank packet could not be printed"; }
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/out/kelvarin_${VERSION_TEXT}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$scratch/out"; fail "no $(basename "$deb")"; }

dpkg-deb -c "$deb" >"$scratch/contents.txt"
grep -q "lib/kelvarin/Reference Forms/blank-examination-packet.pdf" "$scratch/contents.txt" \
  || fail "the package lacks the blank examination packet"

note "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "kelvarin" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION_TEXT" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Maintainer)" = "Ostrowen <support@ostrowen.example>" ] || fail "Maintainer is '$(field Maintainer)'"
case "$(field Section)" in science|misc) ;; *) fail "Section is '$(field Section)'" ;; esac
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the linked executable, so the toolkit and the web engine appear
# with the minimum versions the build needs.
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libsqlite3-0; do
  grep -Eq "(^|, )$lib( \(>= [^)]+\))?(,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
# The JSON parser's and the formatter's package names carry their library versions.
grep -Eq '(^|, )libsimdjson[0-9]+( |,|$)' <<<"$depends" || fail "Depends lacks libsimdjson"
grep -Eq '(^|, )libfmt[0-9]+( |,|$)' <<<"$depends" || fail "Depends lacks libfmt"
grep -Eq 'libgtk-3-0 \(>= [0-9]' <<<"$depends" || fail "Depends carries no computed version for libgtk-3-0"

note "contents"
dpkg-deb -c "$deb" > "$scratch/contents"
grep -Eq '^l.* \./usr/bin/kelvarin -> \.\./lib/kelvarin/kelvarin$' "$scratch/contents" \
  || fail "usr/bin/kelvarin is not a relative link to ../lib/kelvarin/kelvarin"
grep -Eq '^-rwxr-xr-x .* \./usr/lib/kelvarin/kelvarin$' "$scratch/contents" || fail "no executable usr/lib/kelvarin/kelvarin"
grep -Eq '^-rwxr-xr-x .* \./usr/lib/kelvarin/kelvarin-window$' "$scratch/contents" \
  || fail "no executable usr/lib/kelvarin/kelvarin-window"
if awk '{print $6}' "$scratch/contents" | grep -v '^\./usr/'; then fail "files outside /usr"; fi

note "maintainer scripts"
dpkg-deb -e "$deb" "$scratch/control"
for script in postinst postrm; do
  [ -x "$scratch/control/$script" ] || fail "$script missing or not executable"
  sh -n "$scratch/control/$script" || fail "$script has a syntax error"
done

note "install into a throwaway root"
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# A little of an ordinary desktop, so the caches have something besides Kelvarin
# and the shared folders survive the purge.
mkdir -p "$root/usr/share/mime/packages" "$root/usr/share/applications" "$root/usr/share/icons/hicolor"
cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/"
cp /usr/share/icons/hicolor/index.theme "$root/usr/share/icons/hicolor/"
printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %%f\nMimeType=text/plain;\n' \
  > "$root/usr/share/applications/editor.desktop"
# Maintainer scripts run without chroot and act on $DPKG_ROOT, never on this machine.
dpkg_root() {
  dpkg --root="$root" --log="$scratch/dpkg.log" --force-depends --force-not-root \
       --force-script-chrootless "$@" >"$scratch/dpkg.out" 2>&1 \
    || { cat "$scratch/dpkg.out"; fail "dpkg $* failed"; }
}
dpkg_root -i "$deb"
pkg="$root/usr/lib/kelvarin"
[ -x "$pkg/kelvarin" ] || fail "usr/lib/kelvarin/kelvarin not installed"
[ "$(readlink -f "$root/usr/bin/kelvarin")" = "$(readlink -f "$pkg/kelvarin")" ] || fail "usr/bin/kelvarin does not resolve"
[ -f "$pkg/html/kelvarin.html" ] || fail "html/kelvarin.html not installed"
[ -f "$pkg/Reference Forms/index.html" ] || fail "Reference Forms/ not installed"
for size in $ICON_SIZES; do
  [ -f "$pkg/icons/kelvarin-$size.png" ] || fail "window icon $size not installed"
  [ "$(png_size "$root/usr/share/icons/hicolor/${size}x${size}/apps/kelvarin.png")" = "${size}x${size}" ] \
    || fail "hicolor ${size}x${size} icon not installed"
done
[ -f "$root/usr/share/applications/$APP_ID.desktop" ] || fail "desktop entry not installed"
[ -f "$root/usr/share/metainfo/$APP_ID.metainfo.xml" ] || fail "metainfo not installed"
[ -f "$root/usr/share/mime/packages/kelvarin.xml" ] || fail "MIME package not installed"

note "postinst refreshed the caches"
grep -qx "$MIME_TYPE=$APP_ID.desktop;" "$root/usr/share/applications/mimeinfo.cache" \
  || fail "mimeinfo.cache does not open records with Kelvarin"
grep -qx "text/plain=editor.desktop;" "$root/usr/share/applications/mimeinfo.cache" \
  || fail "mimeinfo.cache lost the other application"
grep -qx "50:$MIME_TYPE:\*.kelvarin" "$root/usr/share/mime/globs2" || fail "MIME database lacks *.kelvarin"
grep -q "^text/plain" "$root/usr/share/mime/types" || fail "MIME database lost the shared types"
grep -aq kelvarin "$root/usr/share/icons/hicolor/icon-theme.cache" || fail "icon cache lacks kelvarin"

note "purge"
dpkg_root --purge kelvarin
[ ! -e "$pkg" ] || fail "usr/lib/kelvarin left behind"
[ ! -e "$root/usr/bin/kelvarin" ] && [ ! -L "$root/usr/bin/kelvarin" ] || fail "usr/bin/kelvarin left behind"
if grep -q kelvarin "$root/usr/share/applications/mimeinfo.cache"; then fail "postrm left Kelvarin in mimeinfo.cache"; fi
if grep -q kelvarin "$root/usr/share/mime/globs2"; then fail "postrm left *.kelvarin in the MIME database"; fi
# With no icons left the cache may be dropped altogether; if it is there, kelvarin must not be.
cache="$root/usr/share/icons/hicolor/icon-theme.cache"
if [ -f "$cache" ] && grep -aq kelvarin "$cache"; then fail "postrm left kelvarin in the icon cache"; fi
echo "Debian package OK"
