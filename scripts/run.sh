#!/usr/bin/env bash
# Installs what is missing, builds and starts the management program on the embedded database.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" KVR6100 kvdbfiles
build=${BUILD_DIR:-$top/build}
prog="$build/bin/KVR6100"
if [ ! -x "$prog" ]; then
  echo "KVR6100 is not part of this build yet" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$prog" "$@"
fi
exec "$prog" "$@"
