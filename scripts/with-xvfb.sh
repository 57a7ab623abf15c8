#!/usr/bin/env bash
# Runs a command with a virtual X server of its own and exits with the
# command's status. The server picks a free display itself (no race with
# other runs on the machine), takes enough clients for a parallel test run,
# never resets between clients, is checked to answer before the command
# starts, and is stopped when the command ends, however it ends. The command gets DISPLAY and XAUTHORITY.
# Usage: scripts/with-xvfb.sh command [args...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi

work="$(mktemp -d)"
server=""
child=""
stop() {
  for pid in $child $server; do
    kill "$pid" 2>/dev/null || true
    # Whatever has not ended 10 s after being asked is killed.
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# One cookie for whichever display the server takes: an entry of family
# "wild" with no display number.
auth="$work/Xauthority"
{
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
  head -c 16 /dev/urandom
} > "$auth"

# The server writes its display number to the pipe once it accepts
# connections; reading blocks until then, or ends empty if it dies first.
# Without -noreset it resets whenever its last client leaves, and refuses
# the clients that come meanwhile: with many short tests at once, now and
# then one of them.
mkfifo "$work/ready"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp -maxclients 512 -auth "$auth" \
  3> "$work/ready" > "$work/xvfb.log" 2>&1 &
server=$!
number=""
read -r -t 120 number < "$work/ready" || true
if [ -z "$number" ]; then
  cat "$work/xvfb.log" >&2
  echo "the virtual X server did not start" >&2
  exit 1
fi
export DISPLAY=":$number" XAUTHORITY="$auth"

# Ready means listening; one round trip shows that it answers.
if ! xdpyinfo > /dev/null 2> "$work/xdpyinfo.log"; then
  cat "$work/xdpyinfo.log" "$work/xvfb.log" >&2
  echo "the virtual X server on $DISPLAY does not answer" >&2
  exit 1
fi

# Waited for in the background, so that a signal stops the command and the
# server at once.
"$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
exit "$status"
