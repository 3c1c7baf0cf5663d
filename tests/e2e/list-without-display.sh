#!/usr/bin/env bash
# kelvarin --list with no display at all: the register of a generated folder on
# standard output, one line per file with its path, damaged files with their
# reason; status 2 with a message when a folder of the list cannot be read.
# kelvarin itself does not load the toolkit.
set -euo pipefail
kelvarin=$1
generate=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
drivers=$XDG_DATA_HOME/Ostrowen/Kelvarin/Drivers
"$generate" "$drivers" 40 3 >/dev/null
files=$(find "$drivers" -type f | wc -l)
[ "$files" -eq 41 ] || fail "the generator wrote $files files"

run() { env -u DISPLAY -u WAYLAND_DISPLAY "$kelvarin" "$@"; }

out=$(run --list) || fail "--list exited with $?"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 41 ] || fail "not one line per file: $out"
awk -F'\t' 'NF != 10 { exit 1 }' <<<"$out" || fail "a line without 10 columns"
while read -r path; do
  [ -f "$path" ] && [[ $path == "$drivers"/* ]] || fail "no full path at the end: $path"
done < <(awk -F'\t' '{ print $10 }' <<<"$out")
[ "$(grep -c $'\tDamaged: ' <<<"$out")" -eq 2 ] || fail "damaged records not listed with their reason"
grep -q $'\tNot a driver record: not a Kelvarin record file\t.*notes.txt$' <<<"$out" ||
  fail "the non-record is not listed with its reason"

# The index made by the first run answers the second; a search that matches nothing prints nothing.
[ "$(stat -c %a "$XDG_DATA_HOME/Ostrowen/Kelvarin/register.sqlite")" = 600 ] || fail "index not 0600"
[ -z "$(run --list --search zzzzqq)" ] || fail "a search that matches nothing printed rows"
header=$(run --list --unreported --csv | head -n 1)
[ "$header" = $'\xEF\xBB\xBFDriver,Date of birth,Licence,State,Exam date,Determination,Certificate expires,National Registry,Status,File\r' ] ||
  fail "CSV header: $header"

# A result reported as pending and qualified since is due again, and says so.
cat >"$drivers/changed.kelvarin" <<'RECORD'
{"format": "kelvarin-dot-medical-record", "version": 1, "fields": {"driver.lastName": "Zzchanged",
 "driver.firstName": "Ana", "exam.date": "2026-01-05", "federal.outcome": "meet-2yr",
 "certificate.expirationDate": "2028-01-05", "nationalRegistry.reportedAt": "2026-01-05T10:00:00Z",
 "nationalRegistry.reports": [{"reportedAt": "2026-01-05T10:00:00Z", "result": "Determination Pending",
 "expirationDate": "", "qualifiers": []}]}}
RECORD
line=$(run --list --unreported --search zzchanged)
[[ $line == "Zzchanged, Ana"*$'	Changed since reported 2026-01-0'*': report again	'* ]] ||
  fail "not listed as changed since reported: $line"

# A further folder that cannot be read.
mkdir -p "$XDG_CONFIG_HOME/Ostrowen"
printf '[Driver Register]\nFolders=%s/missing;\n' "$scratch" >"$XDG_CONFIG_HOME/Ostrowen/Kelvarin.conf"
status=0
run --list >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 2 ] || fail "unreadable folder: status $status"
grep -q "cannot read the folder $scratch/missing" "$scratch/err" || fail "no message: $(cat "$scratch/err")"
[ "$(wc -l <"$scratch/out")" -eq 42 ] || fail "the readable folder was not listed"
# kelvarin itself never loads the toolkit or the web engine; the window is the
# program beside it, and a message says so when that program is missing.
if ldd "$kelvarin" | grep -Eq 'libgtk|libwebkit'; then fail "kelvarin loads the toolkit: $(ldd "$kelvarin")"; fi
mkdir "$scratch/alone"
cp "$kelvarin" "$scratch/alone/kelvarin"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/alone/kelvarin" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "no window program: status $status"
grep -q "cannot start $scratch/alone/kelvarin-window" "$scratch/err" || fail "no window program: $(cat "$scratch/err")"
echo "PASS"
