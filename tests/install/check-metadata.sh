#!/usr/bin/env bash
# Validates the desktop entry, the AppStream metainfo and the MIME definition, and
# checks that the three agree with each other on the application id and record type.
# Usage: check-metadata.sh <source dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
src=${1:?source dir}
res="$src/res"
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need xmllint libxml2-utils
need update-mime-database shared-mime-info
need gio libglib2.0-bin
make_scratch

note "desktop entry"
out=$(desktop-file-validate "$res/kelvarin.desktop" 2>&1) || fail "desktop-file-validate: $out"
# Hints are advice; errors and warnings are not accepted.
if grep -E ': (error|warning):' <<<"$out"; then fail "desktop-file-validate reported problems"; fi
entry() { sed -n "s/^$1=//p" "$res/kelvarin.desktop"; }
[ "$(entry Name)" = "Kelvarin" ] || fail "Name is '$(entry Name)'"
[ "$(entry Icon)" = "kelvarin" ] || fail "Icon is '$(entry Icon)'"
[ "$(entry Exec)" = "kelvarin %f" ] || fail "Exec is '$(entry Exec)'"
[ "$(entry Terminal)" = "false" ] || fail "Terminal is '$(entry Terminal)'"
[ "$(entry StartupNotify)" = "true" ] || fail "StartupNotify is '$(entry StartupNotify)'"
[ "$(entry StartupWMClass)" = "$APP_ID" ] || fail "StartupWMClass is '$(entry StartupWMClass)'"
[ "$(entry MimeType)" = "$MIME_TYPE;" ] || fail "MimeType is '$(entry MimeType)'"
grep -qx 'Categories=Office;MedicalSoftware;' "$res/kelvarin.desktop" || fail "Categories"

note "metainfo"
metainfo="$res/$APP_ID.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null || true; }
[ "$(xpath 'string(/component/id)')" = "$APP_ID" ] || fail "component id"
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = "$APP_ID.desktop" ] \
  || fail "launchable desktop-id must name the installed desktop entry $APP_ID.desktop"
[ "$(xpath 'string(/component/project_license)')" = "MIT" ] || fail "project_license"
[ "$(xpath 'string(/component/developer/name)')" = "Ostrowen" ] || fail "developer name"
[ -n "$(xpath 'string(/component/developer/@id)')" ] || fail "developer id"
[ "$(xpath 'string(/component/releases/release[1]/@version)')" = "$VERSION_TEXT" ] || fail "release version"
[ "$(xpath 'string(/component/releases/release[1]/@date)')" = "2026-12-16" ] || fail "release date"
[ "$(xpath 'string(/component/provides/mediatype)')" = "$MIME_TYPE" ] || fail "provided mediatype"
[ "$(xpath 'string(/component/provides/binary)')" = "kelvarin" ] || fail "provided binary"
grep -q "MIT License" "$src/LICENSE" || fail "LICENSE is not the MIT licence"
# Each screenshot is published from res/screenshots/ and must match its stated size.
count=$(xpath 'count(/component/screenshots/screenshot/image)')
[ "${count:-0}" -ge 1 ] || fail "no screenshot"
for i in $(seq 1 "$count"); do
  url=$(xpath "string((/component/screenshots/screenshot/image)[$i])")
  shot="$res/screenshots/$(basename "$url")"
  [ -f "$shot" ] || fail "screenshot $(basename "$url") is not in res/screenshots/"
  size="$(xpath "string((/component/screenshots/screenshot/image)[$i]/@width)")x$(xpath "string((/component/screenshots/screenshot/image)[$i]/@height)")"
  [ "$(png_size "$shot")" = "$size" ] || fail "$(basename "$url") is $(png_size "$shot"), the metainfo says $size"
done

note "MIME definition"
xmllint --noout "$res/kelvarin-mime.xml" || fail "kelvarin-mime.xml is not well-formed"
mkdir -p "$scratch/share/mime/packages"
cp "$res/kelvarin-mime.xml" "$scratch/share/mime/packages/kelvarin.xml"
XDG_DATA_DIRS="$scratch/share:/usr/share" update-mime-database "$scratch/share/mime" \
  || fail "update-mime-database rejected the definition"
grep -qx "50:$MIME_TYPE:\*.kelvarin" "$scratch/share/mime/globs2" || fail "no *.kelvarin glob in the database"
grep -q "DOT driver medical record" "$scratch/share/mime/$MIME_TYPE.xml" || fail "comment missing"
# A record as the program writes it (byte-order mark, then JSON) must be recognised.
printf '\xef\xbb\xbf{"driver": {"lastName": "Testwood"}}\n' > "$scratch/Testwood Marcus.kelvarin"
type=$(XDG_DATA_HOME="$scratch/no-home" XDG_DATA_DIRS="$scratch/share:/usr/share" \
       gio info -a standard::content-type "$scratch/Testwood Marcus.kelvarin" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = "$MIME_TYPE" ] || fail "a .kelvarin file is seen as '$type'"
echo "metadata OK"
