#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, starts the installed program through
# its bin/ link on the current display, and checks what the desktop sees of its
# window: the window class the desktop entry promises (StartupWMClass), so launcher
# and window are matched, and the window icon loaded from the installed icons/ folder.
# Usage: check-installed-window.sh <build dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=${1:?build dir}
need cmake cmake
need xdotool xdotool
need xprop x11-utils
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the tests on a display (xvfb-run)"
make_scratch

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; fail "cmake --install failed"; }
wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$APP_ID.desktop")
[ -n "$wm_class" ] || fail "the installed desktop entry has no StartupWMClass"

# A fresh home, so the program neither reads nor writes the real one.
mkdir -p "$scratch/home"
cd "$scratch"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  NO_AT_BRIDGE=1 "$prefix/bin/kelvarin" >"$scratch/kelvarin.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT

window=""
for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/kelvarin.log"; fail "kelvarin exited before showing a window"; }
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { cat "$scratch/kelvarin.log"; fail "no window within 30 seconds"; }

class_line=$(xprop -id "$window" WM_CLASS)
echo "$class_line"
# WM_CLASS(STRING) = "instance", "Class": either may carry StartupWMClass.
grep -Fq "\"$wm_class\"" <<<"$class_line" \
  || fail "window class is not StartupWMClass=$wm_class, so desktops cannot match the window to its launcher"

icon_line=$(xprop -id "$window" -len 8 _NET_WM_ICON)
echo "$icon_line" | head -n2
grep -q "Icon (256 x 256)" <<<"$icon_line" \
  || fail "the window has no 256 px icon: icons/ beside the installed program was not used"
echo "installed window OK"
