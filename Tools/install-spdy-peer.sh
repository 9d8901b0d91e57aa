#!/usr/bin/env bash
# Installs the independent SPDY peer (the npm registry's `spdy` package) that
# the SPDY interoperability test runs under Node, into build/spdy-peer. The
# test skips when it is missing, so a machine without Node or npm still passes.
set -u
dir="$(cd "$(dirname "$0")/.." && pwd)/build/spdy-peer"
[ -d "$dir/node_modules/spdy" ] && exit 0
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || { echo "spdy peer: no node/npm, the SPDY interoperability test will skip"; exit 0; }
mkdir -p "$dir"
( cd "$dir" && npm install --no-audit --no-fund --silent spdy@4.0.2 >/dev/null 2>&1 ) \
  || echo "spdy peer: npm install failed, the SPDY interoperability test will skip"
exit 0
