#!/usr/bin/env bash
# Installs the independent SPDY peer (the npm registry's `spdy` package) that
# the SPDY interoperability test runs under Node, into build/spdy-peer. The
# versions and their hashes are pinned by Tools/spdy-peer/package-lock.json.
# Under CI (CI set) a peer that cannot be installed fails the run; elsewhere
# the test skips without it.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source="$root/Tools/spdy-peer"
dir="$root/build/spdy-peer"

fail() {
  if [ -n "${CI:-}" ]; then
    echo "spdy peer: $1" >&2
    exit 1
  fi
  echo "spdy peer: $1; the SPDY interoperability test will skip"
  exit 0
}

[ -d "$dir/node_modules/spdy" ] && cmp -s "$source/package-lock.json" "$dir/package-lock.json" && exit 0
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || fail "no node/npm (Tools/install-deps.sh installs them)"
rm -rf "$dir"
mkdir -p "$dir"
cp "$source/package.json" "$source/package-lock.json" "$dir/"
log="$(cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts 2>&1)" || {
  echo "$log" | tail -20
  rm -rf "$dir/node_modules"
  fail "npm ci failed"
}
[ -d "$dir/node_modules/spdy" ] || fail "npm ci did not install spdy"
exit 0
