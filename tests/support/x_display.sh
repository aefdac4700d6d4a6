# Shared by the shell tests on a real X server; source it after missing_peer.sh.
# Gives `work`, a scratch folder removed at exit together with every process whose id is added to
# `pids`, and start_x_display, which starts a private Xvfb with openbox and sets DISPLAY.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_x_display SCREEN (for instance 1600x1000x24)
start_x_display() {
  exec 3<> "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 150); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
  [ -s "$work/displayfd" ] || missing "no X server: Xvfb did not start"
  export DISPLAY=:$(head -n1 "$work/displayfd")
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # A loaded machine may take a while before the window manager is at work.
  for _ in $(seq 300); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool get_num_desktops >/dev/null 2>&1 || missing "no X server: openbox did not start"
}
