# reload_section: from a save to the open page showing it, in headless
# Chromium, on the std server (examples/serve) built with trove/live: a style
# sheet edited (swapped in place) and the page edited (reloaded), each
# TROVE_BENCH_RELOAD_ROUNDS (21) times, on the example site and on the same
# site with 50 MB of files added. Each time is taken by the page's driver
# (scripts/browser/live_reload.mjs) from the save (written in place and
# closed, as most editors do) to the first look that finds the change; it
# looks every 2 ms or so.
reload_section() {
  local browser=${TROVE_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
  if [ -z "$browser" ] || ! command -v node >/dev/null; then
    log "no chromium or node: save-to-reloaded times left out"
    return 0
  fi
  log "measuring save-to-reloaded times"
  echo
  echo "Save to page, in headless Chromium (the std server, live; $((${TROVE_BENCH_RELOAD_ROUNDS:-21})) saves of each; median / worst, ms):"
  echo
  echo "| site | style sheet swapped | page reloaded |"
  echo "|---|---|---|"
  local site
  for site in example 50mb; do
    reload_times "$site"
  done
}

# reload_times NAME: one line of the table, for the example site (example) or
# that site with 50 MB of files added (50mb).
reload_times() {
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/trove-bench-reload-XXXXXX")
  cp -r "$repo/examples/site" "$scratch/site"
  if [ "$1" = 50mb ]; then
    mkdir "$scratch/site/data" && fill "$scratch/site/data" 50 $((1024 * 1024))
  fi
  (cd "$repo" && TROVE_EXAMPLE_SITE=$scratch/site cargo build -q --release --offline \
    -p trove-serve --features trove/live --target-dir "$work/reload-target")
  local server=$work/reload-target/release/serve port=
  "$server" --quiet 0 >"$scratch/out" 2>"$scratch/log" &
  local pid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's#^serving on http://127\.0\.0\.1:\([0-9]*\)/$#\1#p' "$scratch/out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  node "$repo/scripts/browser/live_reload.mjs" "$browser" "http://127.0.0.1:$port/" \
    "$scratch/site" "$scratch/profile" "${TROVE_BENCH_RELOAD_ROUNDS:-21}" >"$scratch/times" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local css reload
  css=$(awk '$1 == "time" && $2 == "css" { print $3 }' "$scratch/times")
  reload=$(awk '$1 == "time" && $2 == "reload" { print $3 }' "$scratch/times")
  if [ -z "$css" ] || [ -z "$reload" ]; then
    log "the page did not follow on the $1 site: $(grep FAILED "$scratch/times" | head -1)"
  else
    local what="the example site ($(find "$repo/examples/site" -type f | wc -l) files)"
    [ "$1" = 50mb ] && what="the example site and 50 files of 1 MiB"
    printf '| %s | %s / %s | %s / %s |\n' "$what" \
      "$(median <<<"$css")" "$(sort -g <<<"$css" | tail -1)" \
      "$(median <<<"$reload")" "$(sort -g <<<"$reload" | tail -1)"
  fi
  rm -rf "$scratch" || log "could not remove $scratch"
}
