#!/usr/bin/env bash
# The workstation as a user starts it, under a real X server with a window
# manager (Xvfb and openbox): repeated starts with a data file of each model
# and an instrument port chosen, F8 pressed as soon as the window appears
# (while the file may still be splitting), then the window closed by the
# window manager. None may crash, each must end normally, and the captions
# must be exactly the windows' own. Finally a start without a port: the
# "Внимание" box and the parameters dialog with their own captions.
#
# usage: startup_stress.sh BUILD_DIR [STARTS]
set -euo pipefail
build=$(cd "$1" && pwd)
starts=${2:-50}

for tool in xvfb-run openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup installs it)"; exit 1; }
done
if [ -z "${QUORVEL_IN_XVFB:-}" ]; then
  exec env QUORVEL_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
wm=""
sim=""
app=""
cleanup() {
  for p in $app $sim $wm; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# alive PID: the program runs (an ended child that is not yet waited for does not)
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ "${state:0:1}" != Z ]
}
fail() {
  if [ -n "$app" ] && ! alive "$app"; then
    ended "$app"
    echo "FAIL: $* (the program died: exit status $rc)"
  else
    echo "FAIL: $*"
    for w in $(xdotool search --onlyvisible --pid "${app:-0}" 2>/dev/null); do echo "  window: $(title "$w")"; done
  fi
  exit 1
}

openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

"$build/quorvel" simulate instrument --data "$build/samples/run-b3.b3d" >"$work/sim.out" 2>&1 &
sim=$!
port=""
for _ in $(seq 50); do
  port=$(awk '/^PORT /{print $2}' "$work/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the simulator gave no port: $(cat "$work/sim.out")"

settings() {  # settings() PORT: the store with the automatic state reading on
  mkdir -p "$work/cfg/Tessaly/Quorvelw"
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n"PriborBool"=dword:00000001\n"PriborLinkPortName"="%s"\n"PriborLinkPortSerial"="RS-232C"\n"WinL"=dword:00000010\n"WinT"=dword:00000010\n' \
    "$1" >"$work/cfg/Tessaly/Quorvelw/3.5.reg"
}
title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# window PID NAME-PATTERN: the id of the process's window whose name matches, within 15 s
window() {
  local w
  for _ in $(seq 150); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    alive "$1" || return 1
    sleep 0.1
  done
  return 1
}
# ended PID: waits for the program's end (20 s at most); its exit status in rc
ended() {
  for _ in $(seq 200); do
    alive "$1" || break
    sleep 0.1
  done
  alive "$1" && kill -KILL "$1"
  rc=0
  wait "$1" || rc=$?
}

files=(run-b3.b3d run-b2.qvb run-b1.bin)
for i in $(seq 1 "$starts"); do
  file="$build/samples/${files[i % 3]}"
  settings "$port"
  XDG_CONFIG_HOME="$work/cfg" QUORVEL_EXTRA_PORTS="$port" "$build/quorvelw" "$file" >"$work/out.log" 2>&1 &
  app=$!
  first=$(window "$app" "Кворвел") || fail "start $i: no window ($(cat "$work/out.log"))"
  xdotool windowactivate --sync "$first" key F8 2>/dev/null || true
  w=$(window "$app" "Кворвел для Windows") || fail "start $i: the file did not open ($(cat "$work/out.log"))"
  got=$(title "$w")
  [ "$got" = "$file — Кворвел для Windows" ] || [ "$got" = "Кворвел для Windows" ] ||
    fail "start $i: caption '$got'"
  sleep 1.5
  alive "$app" || fail "start $i"
  xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4 2>/dev/null || true
  ended "$app"
  app=""
  [ "$rc" = 0 ] || fail "start $i (${files[i % 3]}): exit status $rc ($(cat "$work/out.log"))"
done
echo "$starts starts with a file and a port: none crashed"

# No port chosen, no file: the automatic state reading asks for the port.
settings ""
XDG_CONFIG_HOME="$work/cfg" "$build/quorvelw" >"$work/out.log" 2>&1 &
app=$!
box=$(window "$app" "^Внимание$") || fail "no 'Внимание' box"
[ "$(title "$box")" = "Внимание" ] || fail "box caption '$(title "$box")'"
xdotool windowactivate --sync "$box" key Return
dlg=$(window "$app" "^Параметры программы$") || fail "no parameters dialog"
[ "$(title "$dlg")" = "Параметры программы" ] || fail "dialog caption '$(title "$dlg")'"
xdotool windowactivate --sync "$dlg" key Escape
main=$(window "$app" "^Кворвел  для Windows$") || fail "main window caption"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
ended "$app"
app=""
[ "$rc" = 0 ] || fail "exit status $rc without a port"
echo "captions exact"
