#!/usr/bin/env bash
# Kelbo started together with the window manager, as at a log-in: on every start its
# window comes on the screen, framed, wholly on it and centred. The manager's start races
# the window's first showing, so it is tried several times, each on a fresh screen.
# Usage: start_with_window_manager.sh PROGRAM [STARTS]
set -u
program=$1
starts=${2:-4}
for tool in Xvfb openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= wm_pid= kelbo_pid=
stop() {
  [ -n "$kelbo_pid" ] && kill "$kelbo_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  xvfb_pid= wm_pid= kelbo_pid=
}
trap 'stop; rm -rf "$work"' EXIT

# A copy of its own, so that its settings file lies beside it; the folder is its home too.
cp "$program" "$work/kelbo"
width=1920 height=1080
failed=0
for start in $(seq "$starts"); do
  rm -f "$work/Kelbo.ini"
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -nolisten unix 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"

  # Both at once.
  HOME="$work" QT_QPA_PLATFORM=xcb "$work/kelbo" >"$work/kelbo.log" 2>&1 &
  kelbo_pid=$!
  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!

  # Within 20 s: the main window viewable, framed, and its frame centred on the screen.
  seen=
  for _ in $(seq 200); do
    sleep 0.1
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Kelbo Demo Recorder [^"]* - By Harrowell"/ { print $1; exit }')
    [ -n "$id" ] || continue
    info=$(xwininfo -id "$id" 2>/dev/null)
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    [ -n "$extents" ] || continue
    IFS=, read -r left right top bottom <<<"$extents"
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
    w=$(awk '/Width:/ { print $2 }' <<<"$info")
    h=$(awk '/Height:/ { print $2 }' <<<"$info")
    fx=$((x - left)) fy=$((y - top)) fw=$((w + left + right)) fh=$((h + top + bottom))
    seen="frame $fx,$fy ${fw}x$fh"
    dx=$((fx - (width - fw) / 2)) dy=$((fy - (height - fh) / 2))
    if [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]; then
      seen="$seen: centred"
      break
    fi
  done
  case "$seen" in
    *centred) echo "start $start: $seen" ;;
    "") echo "start $start: the window never came on the screen" >&2; failed=1 ;;
    *) echo "start $start: $seen, not centred on the ${width}x$height screen" >&2; failed=1 ;;
  esac
  stop
done
exit "$failed"
