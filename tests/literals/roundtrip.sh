#!/usr/bin/env bash
# Renders random texts and byte strings as the macro's literals, compiles them
# with the real rustc and runs the result, which checks that every literal
# denotes exactly its input. The seed is new each run and printed; set
# TROVE_LITERAL_SEED to replay one.
# usage: roundtrip.sh GENERATOR RUSTC
# Without a rustc that runs, it notes the skip where scripts/test collects
# them (TROVE_SKIPS, one "name: reason" line) and exits with 77.
set -euo pipefail
generator=$1
rustc=$2

if ! "$rustc" --version >/dev/null 2>&1; then
  note="literals_roundtrip: no rustc found"
  echo "$note"
  [ -z "${TROVE_SKIPS:-}" ] || echo "$note" >>"$TROVE_SKIPS"
  exit 77
fi

seed=${TROVE_LITERAL_SEED:-$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')}
work=$(mktemp -d /tmp/trove-literals-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "literal round trip failed: $1" >&2
  echo "replay with: TROVE_LITERAL_SEED=$seed ctest -R literals_roundtrip" >&2
  exit 1
}

echo "seed $seed"
"$generator" "$seed" "$work/literals.rs" || fail "the generator failed"
"$rustc" --edition 2021 -D warnings -C debuginfo=0 -o "$work/literals" "$work/literals.rs" ||
  fail "rustc did not accept the literals"
"$work/literals" || fail "a literal does not denote its input"
