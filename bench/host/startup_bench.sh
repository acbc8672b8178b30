#!/usr/bin/env bash
# Start-to-first-paint and memory of the host beside a bare WebKitGTK window showing the same
# built front end, measured in the same run under Xvfb. Prints the figures and their ratios.
#   bench/host/startup_bench.sh [build-dir] [runs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RUNS=${2:-5}
# The bare window shows the same front end that the build embedded.
APP=$(sed -n 's/^VORNAX08_APP_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
APP=${APP:-$ROOT/appFile}
if [[ -z ${VORNAX_BENCH_INNER:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- env VORNAX_BENCH_INNER=1 bash "$0" "$BUILD" "$RUNS" \
    2> >(grep -vE '^(dbus-daemon\[|SpiRegistry daemon)' >&2)
fi

WORK=$(mktemp -d)
chmod 700 "$WORK"
trap 'rm -rf "$WORK" 2>/dev/null || true' EXIT
export NO_AT_BRIDGE=1
cat >"$WORK/paint.js" <<'JS'
(() => {
  const root = document.getElementById('root');
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() =>
    window.webkit.messageHandlers.probe.postMessage({ painted: true })));
  const check = () => (root && root.children.length && !root.textContent.includes('Loading...') ? painted() : setTimeout(check, 5));
  check();
})();
JS

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Sums a memory field (kB) of /proc/PID/smaps_rollup over the process group.
group_kb() {
  local field=$1 pgid=$2 total=0 pid kb
  for pid in $(ps -o pid= -g "$pgid"); do
    kb=$(awk -v f="$field:" '$1 == f {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# measure KIND: one launch; prints "ms rss_kb pss_kb".
measure() {
  local kind=$1 out="$WORK/$1.out" t0 t1 pid
  export HOME="$WORK/$kind-home" XDG_RUNTIME_DIR="$WORK/$kind-run"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  : >"$out"
  t0=$(now_ms)
  if [[ $kind == host ]]; then
    VORNAX08_PROBE_SCRIPT="$WORK/paint.js" setsid "$BUILD/tests/integration/vornax08-probe" >"$out" 2>/dev/null &
  else
    setsid "$BUILD/bench/host/bare_webview" "$APP" "$WORK/paint.js" >"$out" 2>/dev/null &
  fi
  pid=$!
  until grep -qF '"painted":true' "$out"; do
    kill -0 "$pid" 2>/dev/null || { echo "$kind ended before painting" >&2; exit 1; }
    sleep 0.005
  done
  t1=$(now_ms)
  sleep 1
  echo "$((t1 - t0)) $(group_kb Rss "$pid") $(group_kb Pss "$pid")"
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

measure host >/dev/null  # warm-up: caches and the storage directory
measure bare >/dev/null
: >"$WORK/host.runs"
: >"$WORK/bare.runs"
for ((i = 0; i < RUNS; i++)); do
  measure host >>"$WORK/host.runs"
  measure bare >>"$WORK/bare.runs"
done

printf '%-34s %10s %10s %8s\n' "median of the runs" host bare ratio
for col in 1 2 3; do
  h=$(cut -d' ' -f$col "$WORK/host.runs" | median)
  b=$(cut -d' ' -f$col "$WORK/bare.runs" | median)
  label=$([[ $col == 1 ]] && echo "first paint, ms" || { [[ $col == 2 ]] && echo "RSS of process tree, kB" || echo "PSS of process tree, kB"; })
  printf '%-34s %10s %10s %8s\n' "$label" "$h" "$b" "$(awk -v h="$h" -v b="$b" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), h / b}')"
done
echo "runs: $RUNS each, medians; host = the probe build (product sources plus test hooks)"
