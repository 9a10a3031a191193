#!/usr/bin/env bash
# Installs what is missing, builds every program and tool, and starts the
# management program on the embedded database.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" programs
build=${BUILD_DIR:-$top/build}
prog="$build/bin/KVR6100"
if [ ! -x "$prog" ]; then
  echo "KVR6100 is not part of this build yet" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A virtual display of our own. Its cookie goes into the usual authority
  # file, so any X client of this user reaches it with DISPLAY alone.
  for n in $(seq 99 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  auth=${XAUTHORITY:-$HOME/.Xauthority}
  touch "$auth"
  echo "No display: starting the program on the virtual display :$n (Xvfb, 1600x1000)." >&2
  echo "Attach to it as this user with DISPLAY=:$n, for example: DISPLAY=:$n xwininfo -root -tree" >&2
  exec xvfb-run -n "$n" -f "$auth" -s "-screen 0 1600x1000x24" "$prog" "$@"
fi
exec "$prog" "$@"
