#!/usr/bin/env bash
# Messages are checked against their arguments when compiling: the sample
# builds, and each of its faulty variants is refused by the format check.
# Usage: check-format-types.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1
root=$2
sample=$root/tests/unit/compile/FormatTypes.cpp
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$root" "$@" "$sample" 2>&1; }

compile >/dev/null || { echo "the correct sample does not build"; exit 1; }
for variant in WRONG_TYPE MISSING_ARGUMENT; do
  if output=$(compile -D"$variant"); then
    echo "$variant builds"
    exit 1
  fi
  grep -q format_string_checker <<<"$output" || { echo "$variant fails for another reason:"; echo "$output" | head -5; exit 1; }
  echo "$variant is refused"
done
