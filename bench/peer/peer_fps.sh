#!/usr/bin/env bash
# The game's frame rate against Extreme Tux Racer's (Debian's extremetuxracer) on the same
# cores, the same virtual display at 1280x720 and Mesa's software renderer, in alternating
# rounds so that the machine's drift falls on both alike.
#
#   bench/peer/peer_fps.sh BUILD_DIR [ROUNDS]       (default 3 rounds)
#
# Ours: render_bench driving level 1 at full resolution (render scale pinned at 1), its fps_draw
# (the renderer's draw and the swap). The peer: a practice race on its first course, reached
# from its menus with xdotool, its frames counted at the swap (swap_count.c, preloaded) over 20 s
# of the race. Each side runs with four llvmpipe threads on four cores (taskset -c 0-3), then with
# two on two (taskset -c 0,1; PEER_CORES_FOUR and PEER_CORES_TWO name others). Needs xvfb, xdotool, extremetuxracer and a C compiler:
#   apt-get install -y xvfb xdotool extremetuxracer gcc
# Prints one line a run and the medians.
set -euo pipefail
build=$(realpath "${1:?usage: bench/peer/peer_fps.sh BUILD_DIR [ROUNDS]}")
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/render_bench"
etr=/usr/games/etr
for need in Xvfb xdotool cc; do
  command -v "$need" > /dev/null || { echo "peer_fps: $need is missing" >&2; exit 2; }
done
[ -x "$etr" ] || { echo "peer_fps: $etr is missing (apt-get install extremetuxracer)" >&2; exit 2; }
[ -x "$bench" ] || { echo "peer_fps: $bench is missing (build with benchmarks)" >&2; exit 2; }

work=$(mktemp -d)
Xvfb_pid=
# Only what this script started: another run's peer or display may be on the machine. The peer
# runs in a subshell ($(peer ...)), which leaves its process id in a file.
cleanup() {
  [ -s "$work/etr.pid" ] && kill "$(cat "$work/etr.pid")" 2> /dev/null || true
  [ -n "$Xvfb_pid" ] && kill "$Xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -shared -fPIC -o "$work/swap_count.so" "$here/swap_count.c" -ldl

# A display of our own, whose number Xvfb picks.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp > /dev/null 2>&1 &
Xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=dummy

ours() {  # threads cores
  LP_NUM_THREADS=$1 taskset -c "$2" "$bench" --benchmark_filter='BM_RenderDrive/0/8000/100' \
      --benchmark_format=json 2> /dev/null |
    python3 -c 'import json,sys; print("%.1f" % json.load(sys.stdin)["benchmarks"][0]["fps_draw"])'
}

# Frames a second in a practice race, counted over `seconds` from `skip` seconds after its start.
peer() {  # threads cores
  local frames="$work/frames" home="$work/home"
  rm -rf "$home" "$frames"
  mkdir -p "$home"
  HOME="$home" LP_NUM_THREADS=$1 SWAP_COUNT_FILE="$frames" LD_PRELOAD="$work/swap_count.so" \
    taskset -c "$2" "$etr" > /dev/null 2>&1 &  # it writes a line for every sound it cannot play
  local pid=$!
  echo $pid > "$work/etr.pid"
  # Its resources load before the first menu; that menu draws frames while it waits.
  local window=
  for _ in $(seq 600); do
    window=$(xdotool search --name "Tux Racer" 2> /dev/null | head -n1 || true)
    [ -n "$window" ] && [ -s "$frames" ] && [ "$(wc -l < "$frames")" -gt 100 ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "peer_fps: Extreme Tux Racer showed no window" >&2; kill $pid; return 1; }
  key() { xdotool key --window "$window" "$1"; sleep "${2:-1.5}"; }
  key Return   # the player: the first one
  key Down     # the main menu: Practice
  key Return
  key Return 6 # the first course: Race!
  python3 - "$frames" <<'PY'
import sys, time
path = sys.argv[1]
def last():
    with open(path) as f:
        n, t = f.readlines()[-1].split()
    return int(n), float(t)
# The course loads without drawing; on a busy machine that outlasts the wait above.
n0, t0 = last()
for _ in range(120):
    time.sleep(0.5)
    n, t = last()
    if n > n0 + 5:
        break
n0, t0 = last()
time.sleep(20)
n1, t1 = last()
if n1 == n0:
    sys.exit("peer_fps: Extreme Tux Racer drew no frame in 20 s")
print("%.1f" % ((n1 - n0) / (t1 - t0)))
PY
  local measured=$?
  # A look at what was measured, when asked for.
  if [ -n "${PEER_SHOTS:-}" ] && command -v import > /dev/null; then
    mkdir -p "$PEER_SHOTS"
    import -window root "$PEER_SHOTS/peer-$1-threads.png"
  fi
  kill $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  rm -f "$work/etr.pid"
  return $measured
}

declare -A runs
for setup in "4 ${PEER_CORES_FOUR:-0-3}" "2 ${PEER_CORES_TWO:-0,1}"; do
  read -r threads cores <<< "$setup"
  for round in $(seq "$rounds"); do
    a=$(ours "$threads" "$cores")
    # The peer now and then dies on its way into the race, or stalls there: one more try.
    b=$(peer "$threads" "$cores") || b=$(peer "$threads" "$cores") || b=lost
    echo "$threads threads, round $round: snowhaul $a fps, extremetuxracer $b fps"
    runs[$threads]+="$a $b;"
  done
done
for threads in 4 2; do
  python3 - "$threads" "${runs[$threads]}" <<'PY' || true
import statistics, sys
pairs = [p.split() for p in sys.argv[2].split(";") if p and "lost" not in p]
if not pairs:
    sys.exit("%s threads: every round of the peer was lost" % sys.argv[1])
ours = statistics.median(float(a) for a, _ in pairs)
peer = statistics.median(float(b) for _, b in pairs)
print("%s threads: medians snowhaul %.1f, extremetuxracer %.1f fps: %.2f of the peer"
      % (sys.argv[1], ours, peer, ours / peer))
PY
done
