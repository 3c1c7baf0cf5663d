#!/usr/bin/env bash
# Checks the "Reference Forms" folder: every page is well-formed, offline (no scripts,
# nothing loaded from the network), says it is reference material with its content
# date, uses the shared style sheet, and every local link resolves. Also checks that
# the build copied the folder beside the executable unchanged.
# Usage: check-reference-forms.sh <source dir> <build dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
src=${1:?source dir}
build=${2:?build dir}
folder="$src/Reference Forms"
need xmllint libxml2-utils

# Made by Kelvarin's own print path when the package is built, not kept in the sources.
generated="blank-examination-packet.pdf"

[ -f "$folder/index.html" ] || fail "no index.html"
[ -f "$folder/style.css" ] || fail "no style.css"
grep -Eiq '@import|url\(' "$folder/style.css" && fail "style.css loads other files"

pages=()
while IFS= read -r -d '' page; do pages+=("$page"); done \
  < <(find "$folder" -name '*.html' -print0 | sort -z)
[ ${#pages[@]} -ge 4 ] || fail "expected the index and at least three pages, found ${#pages[@]}"

for page in "${pages[@]}"; do
  name=$(basename "$page")
  note "$name"
  xmllint --noout "$page" || fail "$name is not well-formed"
  x() { xmllint --xpath "$1" "$page" 2>/dev/null || true; }
  [ "$(x 'string(/html/@lang)')" = "en" ] || fail "$name: no lang=en"
  [ -n "$(x 'string(/html/head/title)')" ] || fail "$name: no title"
  [ "$(x 'count(/html/head/meta[@charset="utf-8"])')" = "1" ] || fail "$name: no utf-8 charset"
  [ "$(x 'count(/html/head/link[@rel="stylesheet"][@href="style.css"])')" = "1" ] || fail "$name: not using style.css"
  [ "$(x 'count(//script)')" = "0" ] || fail "$name: has a script"
  [ "$(x 'count(//style)')" = "0" ] || fail "$name: has its own style block"
  [ "$(x 'count(//@*[starts-with(name(), "on")])')" = "0" ] || fail "$name: has an event handler"
  # Anything the browser would load by itself must be local.
  loads=$(x '//@src | //link/@href' | sed -n 's/^ *[a-z]*="\(.*\)"$/\1/p')
  if grep -Eiq '^(https?:|//|ftp:)' <<<"$loads"; then fail "$name loads from the network: $loads"; fi
  notice=$(x 'string(//p[@class="notice"])' | tr -s ' \n' '  ')
  grep -q "Reference material, not the official form." <<<"$notice" || fail "$name: no reference-material notice"
  grep -Eq "Content date: [0-9]{1,2} [A-Z][a-z]+ 20[0-9]{2}\." <<<"$notice" || fail "$name: no content date"
  # Every local link and anchor resolves.
  while IFS= read -r href; do
    [ -n "$href" ] || continue
    case "$href" in
      http://*|https://*|mailto:*) continue ;;
    esac
    file=${href%%#*}
    anchor=${href#"$file"}; anchor=${anchor#\#}
    target="$page"
    if [ -n "$file" ]; then
      [ "$file" = "$generated" ] && continue
      target="$folder/$file"
      [ -f "$target" ] || fail "$name links to missing '$file'"
    fi
    if [ -n "$anchor" ]; then
      [ "$(xmllint --xpath "count(//*[@id='$anchor'])" "$target" 2>/dev/null)" = "1" ] \
        || fail "$name links to missing anchor '$href'"
    fi
  done < <(x '//a/@href' | sed -n 's/^ *href="\(.*\)"$/\1/p')
done

note "index links every page and the blank packet"
for page in "${pages[@]}"; do
  name=$(basename "$page")
  [ "$name" = "index.html" ] && continue
  [ "$(xmllint --xpath "count(//a[@href='$name'])" "$folder/index.html")" -ge 1 ] || fail "index.html does not link $name"
done
[ "$(xmllint --xpath "count(//a[@href='$generated'])" "$folder/index.html")" -ge 1 ] || fail "index.html does not link $generated"

note "unverified items stay marked"
for page in physical-qualification-standards.html certification-intervals.html official-forms.html; do
  [ "$(xmllint --xpath 'count(//*[@class="unverified"])' "$folder/$page")" -ge 1 ] || fail "$page has no Unverified marking"
done

note "copy beside the built executable"
[ -d "$build/Reference Forms" ] || fail "the build did not copy Reference Forms/ beside the executable"
diff -r --exclude="$generated" "$folder" "$build/Reference Forms" || fail "the copy in the build folder differs"
echo "Reference Forms OK"
