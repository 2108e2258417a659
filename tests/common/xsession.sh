#!/usr/bin/env bash
# Runs a test program in a window system of its own: a fresh Xvfb screen with the openbox
# window manager, so that frames, placement, focus and mapping are what a desktop does,
# not what Qt's offscreen platform pretends. Listing the test cases needs no screen.
# KELBO_TEST_SCREEN sets the screen (default 1920x1080x24).
set -u
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "xsession: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a screen and its window manager; fails when either does not come up.
start_session() {
  : >"$work/display"
  # -displayfd: the server picks a free display and writes its number once it accepts
  # clients, so parallel tests never race for one.
  Xvfb -displayfd 3 -screen 0 "${KELBO_TEST_SCREEN:-1920x1080x24}" -nolisten tcp -nolisten unix \
    3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  # Abstract sockets only (-nolisten unix keeps /tmp/.X11-unix out of it, which may be absent).
  [ -s "$work/display" ] || { echo "xsession: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"

  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # The manager is in charge once it names its check window on the root window.
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
  echo "xsession: openbox did not start on $DISPLAY" >&2
  cat "$work/openbox.log" >&2
  return 1
}

# Now and then, with many screens coming and going at once, the manager cannot open the
# display it was given: start afresh rather than fail the test.
started=
for attempt in 1 2 3; do
  if start_session; then
    started=1
    break
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  xvfb_pid= wm_pid=
  echo "xsession: attempt $attempt failed, starting again" >&2
done
[ -n "$started" ] || exit 1

QT_QPA_PLATFORM=xcb "$@"
