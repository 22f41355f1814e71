# The example site that examples/serve serves, loaded in headless Chromium,
# embedded and live
#
# The check is what the page's own script found: its style sheet, image and
# font applied (the script writes the outcome into #status, which --dump-dom
# shows). The script itself arrives as its gzip sibling, js/app.js.gz, which
# must hold exactly js/app.js. A screenshot is left in
# target/browser-test/site.png for the record.
#
# Live (the server built with trove/live, on a copy of the site), a page is
# kept open and driven over the DevTools protocol by
# scripts/browser/live_reload.mjs, while its style sheet and the page itself
# are edited on disk and an editor's lock link comes and goes: the page takes
# each change by itself.
#
# The browser is TROVE_CHROMIUM, else chromium on PATH, else Debian's
# chromium, installed.

site=examples/site

# fail MESSAGE: ends the step with MESSAGE.
fail() {
  echo "browser-test: $*" >&2
  exit 1
}

# The server, and the scratch directory, when the step ends.
scratch=
cleanup() {
  stop_server
  [ -z "$scratch" ] || rm -rf "$scratch"
}

browser_test() {
  gzip -dc "$site/js/app.js.gz" | cmp -s - "$site/js/app.js" ||
    fail "$site/js/app.js.gz is not js/app.js compressed; run gzip -9 -n -k -f $site/js/app.js"
  cargo build -p trove-serve --offline || fail "the example did not build"
  # Not local: the step's exit cleans up after them.
  target_dir=${CARGO_TARGET_DIR:-target}
  mkdir -p "$target_dir/browser-test" || fail "cannot make $target_dir/browser-test"
  record=$(cd "$target_dir/browser-test" && pwd)
  scratch=$(mktemp -d /tmp/trove-browser-test-XXXXXX) || fail "no scratch directory"
  trap cleanup EXIT

  if ! start_server "$target_dir/debug/serve" "$scratch/server.out" "$record/server.log"; then
    kill -0 "$server_pid" 2>/dev/null || fail "the server exited: $(cat "$record/server.log")"
    fail "the server named no port within 10 s"
  fi
  url=http://127.0.0.1:$server_port/

  flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$scratch/profile"
    --virtual-time-budget=10000 --window-size=900,600)
  # Chromium's sandbox refuses to run as root; as anyone else, keep it.
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)

  local dom status
  : >"$record/browser.log"
  dom=$(run_browser --dump-dom) || fail "chromium failed; see $record/browser.log"
  run_browser --screenshot="$record/site.png" >/dev/null ||
    fail "the screenshot failed; see $record/browser.log"

  status=$(grep -o '<p id="status"[^<]*' <<<"$dom" || true)
  echo "page status: ${status:-none}"
  echo "requests served:"
  sed 's/^/  /' "$record/server.log"
  grep -q '^GET /js/app.js 200 gzip$' "$record/server.log" ||
    fail "0 passed, 1 failed: the script was not sent as its gzip sibling"
  [[ $status == *'data-result="pass"'* ]] ||
    fail "0 passed, 1 failed: the page did not find its assets applied"
  echo "browser-test: 1 passed, 0 failed (screenshot in $record/site.png)"
}

live_reload_test() {
  target_dir=${CARGO_TARGET_DIR:-target}
  record=$(mkdir -p "$target_dir/browser-test" && cd "$target_dir/browser-test" && pwd) ||
    fail "cannot make $target_dir/browser-test"
  scratch=$(mktemp -d /tmp/trove-browser-live-XXXXXX) || fail "no scratch directory"
  trap cleanup EXIT
  cp -r "$site" "$scratch/site" || fail "cannot copy the site"
  # In a target directory of its own: other lanes build the embedded server
  # into target/debug at the same time.
  TROVE_EXAMPLE_SITE=$scratch/site cargo build -p trove-serve --features trove/live --offline \
    --target-dir "$target_dir/browser-live" || fail "the example did not build live"
  if ! start_server "$target_dir/browser-live/debug/serve" "$scratch/server.out" "$record/live-server.log"; then
    fail "the live server named no port: $(cat "$record/live-server.log")"
  fi
  node scripts/browser/live_reload.mjs "$browser" "http://127.0.0.1:$server_port/" \
    "$scratch/site" "$scratch/profile" || {
    echo "the server's log:" && sed 's/^/  /' "$record/live-server.log"
    return 1
  }
}

run_browser() {
  timeout 120 "$browser" "${flags[@]}" "$@" "$url" 2>>"$record/browser.log"
}

lane() {
  local browser=${TROVE_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
  if [ -z "$browser" ]; then
    ensure_debian_packages chromium && browser=$(command -v chromium) || return 1
  fi
  command -v node >/dev/null || ensure_debian_packages nodejs || return 1
  step "Browser test (headless Chromium on the example site)" browser_test &&
    step "Browser test, live: the open page follows edits on disk" live_reload_test
}
