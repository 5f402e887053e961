#!/usr/bin/env bash
# Runs the wine-run serial tests against the native peer: the peer opens two
# pseudo-terminals (the instrument simulator and a scripted line), wine maps
# COM12 and COM13 to them (HKLM\Software\Wine\Ports, then a restart of the
# wine server), and the test program talks to them through the Win32 comm API.
# The restart ends every wine process of the prefix, so ctest runs this test
# alone (RUN_SERIAL).
#
# usage: run_serial_tests.sh PEER WINE TEST_EXE WORK_DIR [gtest options]
set -uo pipefail
peer=$1 wine=$2 exe=$3 work=$4
shift 4

wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
line_com=COM12
instrument_com=COM13
ports='HKLM\Software\Wine\Ports'

mkdir -p "$work"
rm -f "$work/peer.out" "$work/instrument.b3d"
"$peer" --image "$work/instrument.b3d" --pages 128 --seconds 600 >"$work/peer.out" 2>"$work/peer.err" &
peer_pid=$!

cleanup() {
  "$wine" reg delete "$ports" /v "$line_com" /f >/dev/null 2>&1
  "$wine" reg delete "$ports" /v "$instrument_com" /f >/dev/null 2>&1
  # The wine server holds the pseudo-terminals as its terminals: it goes
  # before the peer, so their hang-up does not reach it.
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  kill "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
}
trap cleanup EXIT

for _ in $(seq 100); do
  grep -q '^line ' "$work/peer.out" 2>/dev/null && break
  kill -0 "$peer_pid" 2>/dev/null || break
  sleep 0.1
done
instrument_pty=$(awk '$1 == "instrument" {print $2}' "$work/peer.out")
line_pty=$(awk '$1 == "line" {print $2}' "$work/peer.out")
if [ -z "$instrument_pty" ] || [ -z "$line_pty" ]; then
  echo "run_serial_tests: the peer did not start:" >&2
  cat "$work/peer.err" >&2
  exit 1
fi

"$wine" reg add "$ports" /v "$line_com" /t REG_SZ /d "$line_pty" /f >/dev/null 2>&1 &&
  "$wine" reg add "$ports" /v "$instrument_com" /t REG_SZ /d "$instrument_pty" /f >/dev/null 2>&1 || {
  echo "run_serial_tests: cannot map the COM ports" >&2
  exit 1
}
# The serial devices are made when the wine server starts.
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null

image_windows="Z:$(printf '%s' "$work/instrument.b3d" | tr '/' '\\')"
QUORVEL_COM_LINE=$line_com QUORVEL_COM_INSTRUMENT=$instrument_com QUORVEL_INSTRUMENT_IMAGE=$image_windows \
  "$wine" "$exe" "$@"
