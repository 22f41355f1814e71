# The walk floor of a full run: trove-expand against `find -L` on the bushy,
# flat and deep trees, CPU time (user + system), how that time grows from
# 10,000 to 100,000 files, and the peak memory of trove-expand against the
# size of what it prints.

walk_row() {
  local name=$1 dir=$trees/$1 files find_ms ours_ms walk_ratio
  files=$(find "$dir" -type f | wc -l)
  read -r find_ms ours_ms walk_ratio < <(paired cpu "$rounds" "find -L '$dir'" "'$expand' '$dir'")
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$files" "$find_ms" "$ours_ms" "$(two_places "$walk_ratio")"
  walk_ms[$name]=$ours_ms
  find_ms_of[$name]=$find_ms
}

# peak_kb DIR: the peak resident memory of trove-expand on DIR, in KiB.
peak_kb() { { /usr/bin/time -f '%M' "$expand" "$1" >/dev/null; } 2>&1; }

memory_row() {
  local name=$1 bytes kb
  bytes=$("$expand" "$trees/$name" | wc -c)
  kb=$(peak_kb "$trees/$name")
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$(mib $((bytes / 1024)))" "$(mib "$kb")" \
    "$(mib $((kb - empty_kb)))" "$(ratio $(((kb - empty_kb) * 1024)) "$bytes")"
}

# machine_line: the machine, the tools and the rounds of a full run.
machine_line() {
  echo "Machine: $(nproc) cores ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo))," \
    "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), load average" \
    "$(cut -d' ' -f1 /proc/loadavg) at the start; $(uname -sr); trees on $(stat -f -c %T "$trees");" \
    "$(find --version | head -1); $(rustc --version); $(c++ --version | head -1)." \
    "Medians of $rounds rounds (walks) and $build_rounds rounds (builds)."
}

walk_floor_section() {
  local tree empty empty_kb
  local -A walk_ms find_ms_of
  echo
  echo "### The walk floor: CPU time (user + system), output to /dev/null"
  echo
  echo '| tree | files | `find -L` ms | `trove-expand` ms | ratio |'
  echo '|---|---|---|---|---|'
  for tree in 10k 100k flat-100k deep-1000; do walk_row "$tree"; done
  echo
  echo "Growth from 10,000 to 100,000 files (10 would be linear): trove-expand" \
    "$(ratio "${walk_ms[100k]}" "${walk_ms[10k]}"), find -L" \
    "$(ratio "${find_ms_of[100k]}" "${find_ms_of[10k]}")."
  echo
  echo "### Peak memory of trove-expand"
  echo
  empty=$(mktemp -d)
  empty_kb=$(peak_kb "$empty")
  rmdir "$empty"
  echo "Peak resident memory on an empty directory (the constant): $(mib "$empty_kb")."
  echo
  echo '| tree | output | peak memory | less the constant | per byte of output |'
  echo '|---|---|---|---|---|'
  for tree in 100k flat-100k; do memory_row "$tree"; done
}
