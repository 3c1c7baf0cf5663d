# Shared helpers for the installation tests. Sourced, not run.

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# need TOOL PACKAGE: a missing tool fails the test loudly instead of skipping it.
need() {
  command -v "$1" >/dev/null 2>&1 || fail "'$1' is missing (Debian package $2)"
}

# A scratch folder removed when the test ends.
make_scratch() {
  scratch=$(mktemp -d -t kelvarin-install-test.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
}

ICON_SIZES="16 24 32 48 64 128 256"
APP_ID="io.ostrowen.Kelvarin"
MIME_TYPE="application/x-kelvarin-record"
VERSION_TEXT="2.00"

# png_size FILE: prints "WxH" read from the PNG header.
png_size() {
  local header
  header=$(od -An -tx1 -j12 -N12 "$1" | tr -d ' \n')
  [ "${header:0:8}" = "49484452" ] || { echo "not-a-png"; return; }
  echo "$((16#${header:8:8}))x$((16#${header:16:8}))"
}
