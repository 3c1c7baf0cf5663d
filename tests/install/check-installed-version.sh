#!/usr/bin/env bash
# Installs the built tree into a scratch prefix and starts the installed program
# through its bin/ link with --version: it must run from there and print the version.
# Usage: check-installed-version.sh <build dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=${1:?build dir}
need cmake cmake
need timeout coreutils
make_scratch

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; fail "cmake --install failed"; }
# Started from an unrelated folder so nothing is found through the working directory.
cd "$scratch"
status=0
output=$(timeout 30 "$prefix/bin/kelvarin" --version 2>&1) || status=$?
echo "kelvarin --version printed: $output"
[ "$status" -eq 0 ] || fail "kelvarin --version exited with status $status"
grep -Eq '(^|[^0-9.])2\.00([^0-9.]|$)' <<<"$output" || fail "kelvarin --version does not print $VERSION_TEXT"
echo "installed program OK"
