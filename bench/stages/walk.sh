# walk_section [COMMIT]: trove-expand of this tree and of COMMIT against
# `find -L` on the bushy, flat and deep trees: CPU time (user + system) of
# each, all three pinned to one core (TROVE_BENCH_WALK_CPU, default 2) and
# run in turn within each of TROVE_BENCH_WALK_ROUNDS (21) rounds, with the
# median ratio to find of each side; and the peak memory of each on the
# bushy tree.
walk_section() {
  local commit=${1:-$(cold_base_commit)} rounds=${TROVE_BENCH_WALK_ROUNDS:-21}
  local cpu=${TROVE_BENCH_WALK_CPU:-2} dir=$work/walk base_root tree i side TIMEFORMAT='%3U %3S'
  commit=$(git -C "$repo" rev-parse "$commit")
  base_root=$dir/base-tree
  check_out_base "$dir" "$commit"
  log "building trove-expand (Release) of ${commit:0:12} in $dir/base-build"
  cmake -S "$base_root" -B "$dir/base-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir/base-build" --target trove-expand >/dev/null
  local -A command=([find]="find -L" [before]="$dir/base-build/trove-expand" [after]="$expand")
  echo
  echo "### The walk: trove-expand against \`find -L\`, CPU time (user + system), output to /dev/null"
  echo
  echo "This tree (after) and $(git -C "$repo" log -1 --format='%h' "$commit") (before), both Release;" \
    "$rounds rounds, each running find, before and after in turn on core $cpu; medians, and the" \
    "median of the rounds' ratios to find. Load average $(cut -d' ' -f1 /proc/loadavg) at the start."
  echo
  echo '| tree | find ms | before ms | after ms | before / find | after / find | after / before |'
  echo '|---|---|---|---|---|---|---|'
  for tree in 100k flat-100k deep-1000; do
    for side in find before after; do ${command[$side]} "$trees/$tree" >/dev/null; done
    for ((i = 0; i < rounds; i++)); do
      for side in find before after; do
        { time taskset -c "$cpu" ${command[$side]} "$trees/$tree" >/dev/null; } 2>&1 | pick cpu
      done | paste -s -d' ' >>"$dir/$tree"
    done
    echo "| $tree | $(cut -d' ' -f1 "$dir/$tree" | median) | $(cut -d' ' -f2 "$dir/$tree" | median)" \
      "| $(cut -d' ' -f3 "$dir/$tree" | median)" \
      "| $(two_places "$(awk '{ print $2 / $1 }' "$dir/$tree" | median)")" \
      "| $(two_places "$(awk '{ print $3 / $1 }' "$dir/$tree" | median)")" \
      "| $(two_places "$(awk '{ print $3 / $2 }' "$dir/$tree" | median)") |"
  done
  echo
  echo "Peak resident memory on the bushy tree (100k), median of 5: find" \
    "$(mib "$(for i in 1 2 3 4 5; do { /usr/bin/time -f '%M' find -L "$trees/100k" >/dev/null; } 2>&1; done | median)")," \
    "before $(mib "$(for i in 1 2 3 4 5; do { /usr/bin/time -f '%M' "${command[before]}" "$trees/100k" >/dev/null; } 2>&1; done | median)")," \
    "after $(mib "$(for i in 1 2 3 4 5; do { /usr/bin/time -f '%M' "$expand" "$trees/100k" >/dev/null; } 2>&1; done | median)");" \
    "the output is $(mib $(($("$expand" "$trees/100k" | wc -c) / 1024)))."
  release_base "$dir"
}
