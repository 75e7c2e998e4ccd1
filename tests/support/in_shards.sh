#!/bin/sh
# Runs a GoogleTest program as COUNT processes side by side, each with its
# share of the cases (GoogleTest's own sharding), and passes only if every
# one passes. Each process's output is shown whole, one after another.
#   in_shards.sh COUNT COMMAND [ARGUMENT...]
count=$1
shift
outputs=$(mktemp -d) || exit 1
pids=
trap 'kill $pids 2>/dev/null; rm -rf "$outputs"; exit 1' INT TERM
shard=0
while [ "$shard" -lt "$count" ]; do
  GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$shard "$@" > "$outputs/$shard" 2>&1 &
  pids="$pids $!"
  shard=$((shard + 1))
done
status=0
for pid in $pids; do
  wait "$pid" || status=1
done
pids=
shard=0
while [ "$shard" -lt "$count" ]; do
  cat "$outputs/$shard"
  shard=$((shard + 1))
done
rm -rf "$outputs"
exit $status
