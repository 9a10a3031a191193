#!/usr/bin/env bash
# Installs what is missing, builds every program and tool, and starts the
# management program on the embedded database.
#
#   run.sh [program arguments]  start it; without a display, on the virtual
#                               display of this build (started once, then reused,
#                               with openbox on it)
#   run.sh --stop-display       stop that virtual display and its openbox
#
# KV_RUN_NO_BUILD=1 starts what is built, without installing or building.
# KV_RUN_FIRST_DISPLAY is the first number tried for a new virtual display (99).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
auth=${XAUTHORITY:-$HOME/.Xauthority}
# The virtual display lives on its own, so that a copy of the program that a
# newer copy ends does not take the display with it. Its number is kept here.
state="$build/virtual-display"
# Without a window manager the keyboard stays on the root window whenever a
# window closes (the login, the lock), so openbox runs there too.
wm_log="$build/openbox.log"

answers() { XAUTHORITY="$auth" xdpyinfo -display ":$1" >/dev/null 2>&1; }

# The process ID of this user's Xvfb serving display :$1, from its lock file.
xvfb_pid() {
  local pid
  pid=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock") || return 1
  [[ $pid =~ ^[0-9]+$ ]] && [ -O "/proc/$pid" ] &&
    [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = Xvfb ] || return 1
  echo "$pid"
}

# The number of the virtual display this build started, while it runs.
remembered_display() {
  local n
  n=$(cat "$state" 2>/dev/null) || return 1
  [[ $n =~ ^[0-9]+$ ]] && xvfb_pid "$n" >/dev/null && echo "$n"
}

# Whether display :$1 has a window manager: the window that the root window
# names as its own names itself too, which holds only while the manager runs.
wm_runs() {
  local said w
  said=$(XAUTHORITY="$auth" xprop -display ":$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  [[ $said =~ window\ id\ \#\ (0x[0-9a-fA-F]+)$ ]] || return 1
  w=${BASH_REMATCH[1]}
  said=$(XAUTHORITY="$auth" xprop -display ":$1" -id "$w" _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  [[ $said =~ window\ id\ \#\ $w$ ]]
}

# The process IDs of this user's openbox on display :$1.
wm_pids() {
  local p comm env
  for p in /proc/[0-9]*; do
    read -r comm 2>/dev/null <"$p/comm" || continue
    [ "$comm" = openbox ] && [ -O "$p" ] || continue
    env=$(tr '\0' '\n' 2>/dev/null <"$p/environ") || continue
    [[ $'\n'$env$'\n' == *$'\n'"DISPLAY=:$1"$'\n'* ]] && echo "${p#/proc/}"
  done
  return 0
}

# Whether the window manager of display :$1 takes windows: it announces
# itself before it does, and a window mapped in between stays unmapped for
# good. A small window of ours is shown, again every second, until the
# manager has taken it (set its WM_STATE); then it goes.
wm_takes_windows() {
  local pid
  for _ in $(seq 60); do
    DISPLAY=":$1" XAUTHORITY="$auth" xmessage -title kv-run-probe -timeout 3 probe </dev/null >/dev/null 2>&1 9>&- &
    pid=$!
    for _ in $(seq 10); do
      if XAUTHORITY="$auth" xprop -display ":$1" -name kv-run-probe WM_STATE 2>/dev/null | grep -q 'window state'; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}

# Starts openbox on display :$1, detached like its server, and waits until it
# announces itself and takes windows. Without it the program still runs: a
# warning only.
start_wm() {
  local pid
  pid=$(DISPLAY=":$1" XAUTHORITY="$auth" setsid openbox --sm-disable \
    </dev/null >>"$wm_log" 2>&1 9>&- & echo $!)
  for _ in $(seq 600); do
    if wm_runs "$1"; then
      wm_takes_windows "$1" && return 0
      break
    fi
    readlink "/proc/$pid/exe" >/dev/null 2>&1 || break # ended (a zombie has no exe)
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  echo "openbox did not start on :$1 (see $wm_log): without a window manager a click gives the program the keyboard" >&2
  return 1
}

stop_display() {
  local pid
  # The window manager first: it ends by itself, not by losing its display.
  for pid in $(wm_pids "$1"); do
    kill "$pid" 2>/dev/null || true
  done
  for _ in $(seq 100); do
    [ -z "$(wm_pids "$1")" ] && break
    sleep 0.1
  done
  if pid=$(xvfb_pid "$1"); then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      xvfb_pid "$1" >/dev/null || break
      sleep 0.1
    done
  fi
  xauth -q -f "$auth" remove ":$1" 2>/dev/null || true
  rm -f "$state"
}

# Starts Xvfb on the first free display from $1, detached from this script and
# its terminal, with a new cookie in the authority file; prints its number.
# It does not start over when its last client leaves (-noreset): the checks
# that come and go would otherwise race openbox connecting.
start_display() {
  local n pid
  for n in $(seq "$1" $(($1 + 100))); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    touch "$auth"
    xauth -q -f "$auth" add ":$n" . "$(mcookie)"
    pid=$(setsid Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset -auth "$auth" \
      </dev/null >>"$build/virtual-display.log" 2>&1 9>&- & echo $!)
    # Ready once it answers; gone at once when another server took the number.
    for _ in $(seq 600); do
      if answers "$n"; then
        echo "$n" >"$state"
        echo "$n"
        return 0
      fi
      readlink "/proc/$pid/exe" >/dev/null 2>&1 || break # ended (a zombie has no exe)
      sleep 0.1
    done
    if readlink "/proc/$pid/exe" >/dev/null 2>&1; then
      kill "$pid"
      xauth -q -f "$auth" remove ":$n"
      echo "Xvfb on :$n did not answer within a minute (see $build/virtual-display.log)" >&2
      return 1
    fi
    xauth -q -f "$auth" remove ":$n"
  done
  echo "no free display number from :$1 to :$(($1 + 100))" >&2
  return 1
}

if [ "${1:-}" = --stop-display ]; then
  if n=$(remembered_display); then
    stop_display "$n"
    echo "Stopped the virtual display :$n." >&2
  else
    rm -f "$state"
    echo "No virtual display of this build is running." >&2
  fi
  exit 0
fi

if [ "${KV_RUN_NO_BUILD:-}" != 1 ]; then
  bash "$top/scripts/install-deps.sh"
  bash "$top/scripts/build.sh" programs
fi
prog="$build/bin/KVR6100"
if [ ! -x "$prog" ]; then
  echo "KVR6100 is not part of this build yet" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # One run at a time chooses or starts the display of this build.
  exec 9>"$state.lock"
  flock 9
  if n=$(remembered_display) && answers "$n"; then
    how="already running"
  else
    [ -n "${n:-}" ] && stop_display "$n" # ours, but it does not answer
    n=$(start_display "${KV_RUN_FIRST_DISPLAY:-99}")
    how="Xvfb, 1600x1000, started now"
  fi
  # Its window manager, again if it has ended since.
  if ! wm_runs "$n"; then
    if start_wm "$n"; then
      how="$how; openbox started now"
    else
      how="$how; no window manager"
    fi
  fi
  exec 9>&-
  echo "No display: starting the program on the virtual display :$n ($how)." >&2
  echo "Attach to it as this user with DISPLAY=:$n, for example: DISPLAY=:$n xwininfo -root -tree" >&2
  stop="bash $top/scripts/run.sh --stop-display"
  [ -z "${BUILD_DIR:-}" ] || stop="BUILD_DIR=$build $stop"
  echo "It stays for the next start; stop it with: $stop" >&2
  export DISPLAY=":$n"
fi
exec "$prog" "$@"
