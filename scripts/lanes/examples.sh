# The example servers (std, hyper, tiny_http) and bench/server, each asked the same requests
#
# Each server is built, started on a free port and asked the same few requests
# with curl: a 200 with the file's bytes, a 304 to its tag, a 206 for a range,
# a precompressed brotli sibling, a HEAD, a 404, a 404 for a dotfile, and the
# page for a navigation to a single-page app's route where the example has that
# fallback (hyper and tiny_http; the std server keeps the responder's defaults
# and gives 404), never for a script. Each embeds the example site with a
# `.env` and a large file added, the large file asked for twice on one
# connection by a slow reader, which is where the benchmark server
# (bench/server, hyper's glue on a runtime per core) hands the kernel pages
# instead of bytes. The std server is a member of the workspace; the hyper and
# tiny_http examples and the benchmark server build on their own, offline, from
# Debian's packages of those crates,
# which this installs.
#
# The hyper and tiny_http examples are also built live (trove/live, on a copy
# of the site): a page's request for the next version waits, other requests
# are answered meanwhile, and a style sheet saved ends the wait, naming it.

# build_outside DIR: the package in DIR (examples/hyper, say), outside the
# workspace, in a target directory of its own (DIR under the target directory);
# its .cargo/config.toml takes the registry crates from Debian's.
build_outside() {
  local target=${CARGO_TARGET_DIR:-$PWD/target}
  (cd "$1" && CARGO_TARGET_DIR="$target/$1" cargo build --offline --locked)
}

# lint_outside DIR: rustfmt and clippy on the package in DIR (as build_outside),
# which the workspace's lints do not reach.
lint_outside() {
  local target=${CARGO_TARGET_DIR:-$PWD/target}
  (cd "$1" && cargo fmt --check &&
    CARGO_TARGET_DIR="$target/$1" cargo clippy --offline --locked --all-targets -- \
      -D warnings -D clippy::incompatible_msrv)
}

# test_outside DIR: the tests of the package in DIR (as build_outside).
test_outside() {
  local target=${CARGO_TARGET_DIR:-$PWD/target}
  (cd "$1" && CARGO_TARGET_DIR="$target/$1" cargo test --offline --locked)
}

# build_live DIR: the package in DIR (as build_outside) built with trove/live,
# reading $live_site, in a target directory of its own.
build_live() {
  local target=${CARGO_TARGET_DIR:-$PWD/target}
  (cd "$1" && TROVE_EXAMPLE_SITE=$live_site CARGO_TARGET_DIR="$target/$1-live" \
    cargo build --offline --locked --features trove/live)
}

# follows PORT: the checks against a live server on PORT, serving $live_site.
follows() {
  local base=http://127.0.0.1:$1 page=$scratch/page poll=$scratch/poll version waiting failed=0
  curl -sS --max-time 10 -o "$page" "$base/" || return 1
  version=$(grep -o ',v="[^"]*"' "$page" | head -1 | cut -d'"' -f2)
  [ -n "$version" ] || { echo "FAILED: the page carries no version" && return 1; }
  echo "ok: the page carries its script, at version $version"
  : >"$poll"
  curl -sS --max-time 20 -o "$poll" "$base/.trove/live?since=$version" &
  waiting=$!
  sleep 0.5
  if kill -0 "$waiting" 2>/dev/null; then
    echo "ok: the request for the next version waits"
  else
    echo "FAILED: the request for the next version did not wait: $(cat "$poll")" && failed=1
  fi
  # Enough connections to meet every thread or runtime the server has.
  local n
  for n in $(seq 32); do
    curl -sS --max-time 2 -o /dev/null "$base/js/app.js" ||
      { echo "FAILED: request $n waited behind the one for the next version" && failed=1 && break; }
  done
  [ "$failed" = 1 ] || echo "ok: other requests are answered meanwhile"
  echo 'p { }' >>"$live_site/css/site.css"
  wait "$waiting" || { echo "FAILED: the request for the next version failed" && failed=1; }
  if grep -q '"styles":\["css/site.css"\]' "$poll"; then
    echo "ok: a saved style sheet ends the wait, named: $(cat "$poll")"
  else
    echo "FAILED: the answer after a saved style sheet: $(cat "$poll")" && failed=1
  fi
  return $failed
}

# check_live PROGRAM: starts PROGRAM, runs the live checks against it and stops it.
check_live() {
  local status=0
  if start_server "$1" "$scratch/server.out" "$scratch/server.log"; then
    follows "$server_port" || { echo "the server's log:" && cat "$scratch/server.log"; status=1; }
  else
    echo "the server named no port:" && cat "$scratch/server.log"
    status=1
  fi
  stop_server
  return $status
}

# raw_head PORT TARGET: a HEAD request that closes the connection; what came
# back is split at the end of the head into $head and $body.
raw_head() {
  local reply=$scratch/reply
  : >"$reply"
  (
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'HEAD %s HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' "$2" >&3
    timeout 10 cat <&3 >"$reply"
  )
  local split
  split=$(LC_ALL=C awk '{ bytes += length($0) + 1 } $0 == "\r" { print bytes; exit }' "$reply")
  head -c "${split:-0}" "$reply" >"$head"
  tail -c "+$((${split:-0} + 1))" "$reply" >"$body"
}

# requests PORT [fallback]: the checks against the server on PORT, which answers
# a browser's navigation to a target without a file with the page where it has a
# fallback; each failure says which.
requests() {
  local base=http://127.0.0.1:$1 body=$scratch/body head=$scratch/head failed=0 tag
  # What an earlier request left is never taken for this one's answer.
  fetch() { : >"$body" && : >"$head" && curl -sS --max-time 10 -o "$body" -D "$head" "$@"; }
  status() { awk 'NR == 1 { print $2 }' "$head"; }
  field() { tr -d '\r' <"$head" | awk -v name="$1" 'tolower($0) ~ "^" tolower(name) ": " { sub(/^[^:]*: /, ""); print }'; }
  expect() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" && failed=1; fi
  }
  fetch "$base/"
  expect "GET / is 200 with index.html's bytes" test "$(status)" = 200
  expect "  ... its bytes" cmp -s "$body" "$site/index.html"
  tag=$(field ETag)
  fetch -H "If-None-Match: $tag" "$base/"
  expect "GET / with its tag is 304 without a body" test "$(status):$(wc -c <"$body")" = 304:0
  fetch -H "Range: bytes=4-9" "$base/js/app.js"
  expect "a range is 206 with those bytes" test "$(status)" = 206
  expect "  ... its bytes" cmp -s "$body" <(head -c 10 "$site/js/app.js" | tail -c 6)
  expect "  ... its Content-Range" test "$(field Content-Range)" = "bytes 4-9/$(wc -c <"$site/js/app.js")"
  fetch -H "Accept-Encoding: gzip, br" "$base/docs/"
  expect "a directory's index as its brotli sibling" test "$(status):$(field Content-Encoding)" = 200:br
  expect "  ... its bytes" cmp -s "$body" "$site/docs/index.html.br"
  # By hand: curl would either wait for the body or print the head as one.
  raw_head "$1" /css/site.css
  expect "HEAD is 200 with the length of the GET and no body" \
    test "$(status):$(field Content-Length):$(wc -c <"$body")" = "200:$(wc -c <"$site/css/site.css"):0"
  # Two on one connection, read at 4 MB/s: the second answer's head must come
  # after every byte of the first.
  : >"$body" && : >"$scratch/second" && : >"$head"
  curl -sS --max-time 20 --limit-rate 4M -D "$head" -o "$body" -o "$scratch/second" \
    "$base/large.bin" "$base/large.bin"
  expect "a large file twice on one connection, read slowly, has its bytes" \
    cmp -s "$body" "$site/large.bin"
  expect "  ... both times" cmp -s "$scratch/second" "$site/large.bin"
  fetch -H "Range: bytes=1000000-" "$base/large.bin"
  expect "  ... and its tail as a range" cmp -s "$body" <(tail -c +1000001 "$site/large.bin")
  fetch "$base/missing.html"
  expect "a missing file is 404" test "$(status)" = 404
  fetch "$base/.env"
  expect "a dotfile the site holds is 404" test "$(status)" = 404
  fetch "$base/%2eenv"
  expect "  ... with its dot escaped too" test "$(status)" = 404
  local navigate=(-H "Sec-Fetch-Dest: document" -H "Sec-Fetch-Mode: navigate" -H "Accept: text/html")
  fetch -H "Sec-Fetch-Dest: script" "$base/app.js"
  expect "a fetch of a missing script is 404" test "$(status)" = 404
  fetch "${navigate[@]}" "$base/users/john.doe"
  if [ "$2" = fallback ]; then
    expect "a navigation to a client-side route gets the page" test "$(status)" = 200
    expect "  ... its bytes" cmp -s "$body" "$site/index.html"
    fetch -H "Accept: text/html" "$base/app/v1.2"
    expect "  ... told by Accept where Sec-Fetch fields are missing" test "$(status)" = 200
  else
    expect "a navigation to a missing path is 404" test "$(status)" = 404
  fi
  return $failed
}

# check_server PROGRAM [fallback]: starts PROGRAM (start_server), runs the
# requests against it and stops it.
check_server() {
  local status=0
  if start_server "$1" "$scratch/server.out" "$scratch/server.log"; then
    requests "$server_port" "${2:-}" || { echo "the server's log:" && cat "$scratch/server.log"; status=1; }
  else
    echo "the server named no port:" && cat "$scratch/server.log"
    status=1
  fi
  stop_server
  return $status
}

lane() {
  local target=${CARGO_TARGET_DIR:-$PWD/target}
  # Not local: the lane's exit removes it.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/trove-examples-XXXXXX") || return 1
  trap 'rm -rf "$scratch"' EXIT
  # Not local either: the requests compare against it.
  site=$scratch/site
  cp -r examples/site "$site" && head -c $((3 * 1024 * 1024 + 7)) /dev/urandom >"$site/large.bin" &&
    echo "SECRET=do-not-serve" >"$site/.env" || return 1
  export TROVE_EXAMPLE_SITE=$site
  live_site=$scratch/live-site
  cp -r examples/site "$live_site" || return 1
  ensure_debian_packages curl librust-hyper-dev librust-tokio-dev librust-tiny-http-dev &&
    step "std server: build" cargo build --offline -p trove-serve &&
    step "std server: requests" check_server "$target/debug/serve" &&
    step "hyper example: build" build_outside examples/hyper &&
    step "hyper example: lints" lint_outside examples/hyper &&
    step "hyper example: tests" test_outside examples/hyper &&
    step "hyper example: requests" check_server "$target/examples/hyper/debug/trove-hyper-example" fallback &&
    step "tiny_http example: build" build_outside examples/tiny-http &&
    step "tiny_http example: lints" lint_outside examples/tiny-http &&
    step "tiny_http example: requests" check_server "$target/examples/tiny-http/debug/trove-tiny-http-example" fallback &&
    step "hyper example, live: build" build_live examples/hyper &&
    step "hyper example, live: a page follows" check_live "$target/examples/hyper-live/debug/trove-hyper-example" &&
    step "tiny_http example, live: build" build_live examples/tiny-http &&
    step "tiny_http example, live: a page follows" check_live "$target/examples/tiny-http-live/debug/trove-tiny-http-example" &&
    step "benchmark server: build" build_outside bench/server &&
    step "benchmark server: lints" lint_outside bench/server &&
    step "benchmark server: tests" test_outside bench/server &&
    step "benchmark server: requests" check_server "$target/bench/server/debug/trove-bench-server" fallback
}
