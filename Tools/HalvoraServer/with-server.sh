#!/usr/bin/env bash
# Runs a command against a Halvora server: the one TRELLION_SERVER names, or,
# when none is configured, a local server with the default fixture, started
# here and stopped when the command ends.
set -euo pipefail
if [ -n "${TRELLION_SERVER:-}" ]; then
  exec "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
state=${HALVORA_STATE_DIR:-$here/../../build/halvora-run}
rm -rf "$state"
mkdir -p "$state"
/usr/bin/python3 "$here/halvora_server.py" --state-dir "$state" > "$state/ready.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  grep -q '^HALVORA-READY ' "$state/ready.log" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { echo "the Halvora server did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '^HALVORA-READY ' "$state/ready.log" || { echo "the Halvora server did not get ready" >&2; exit 1; }
export TRELLION_SERVER="$state/server.json"
echo "Halvora server ready: $TRELLION_SERVER"
"$@"
