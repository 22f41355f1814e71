# The std example server (examples/serve) and the hyper server (bench/server)
# against a static server that reads the same site from disk, each in turn
# within every round, on the same cores, under the same load: wrk's keep-alive
# connections asking for one target over and over.

# free_port FROM: the first port from FROM up on which nothing listens.
free_port() {
  local port=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

# wait_for_port PORT PID: waits until PORT answers, or fails once PID is gone.
wait_for_port() {
  local i
  for i in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# start_example NAME PROGRAM [ARG]: starts one of the servers on a free port (it
# names the port on its first line) on the server cores; sets port_of[NAME].
start_example() {
  local i port=''
  taskset -c "$server_cpus" "${@:2}" 0 >"$dir/$1.out" 2>"$dir/$1.log" &
  server_pids+=($!)
  for i in $(seq 100); do
    port=$(sed -n 's#^serving on http://127\.0\.0\.1:\([0-9]*\)/$#\1#p' "$dir/$1.out")
    [[ -n $port ]] && break
    sleep 0.1
  done
  wait_for_port "${port:-0}" "${server_pids[-1]}" || { log "$1 did not start:"; cat "$dir/$1.log" >&2; return 1; }
  port_of[$1]=$port
}

# measure NAME CONNECTIONS TARGET [HEADER]: wrk's requests per second and
# 99th percentile of latency (ms) for TARGET on the server NAME; an error
# answer, a socket error or a request that took longer than wrk's timeout (2 s)
# is noted in $dir/errors.
measure() {
  local out
  out=$(taskset -c "$client_cpus" wrk --latency -t "$wrk_threads" -c "$2" -d "${serve_seconds}s" \
    ${4:+-H "$4"} "http://127.0.0.1:${port_of[$1]}$3")
  if grep -qE 'Non-2xx|Socket errors' <<<"$out"; then
    echo "$1, $3 at $2 connections: $(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | tr '\n' ' ')" >>"$dir/errors"
  fi
  awk '/^Requests\/sec:/ { rps = $2 }
    $1 == "99%" { v = $2; ms = v + 0; if (v ~ /us$/) ms /= 1000; else if (v !~ /ms$/) ms *= 1000; p99 = ms }
    END { printf "%.0f %.3f\n", rps, p99 }' <<<"$out"
}

# stop_servers: ends the servers that serve_section started.
stop_servers() {
  kill "${server_pids[@]}" 2>/dev/null || true
  wait "${server_pids[@]}" 2>/dev/null || true
}

# make_serve_site DIR: the example site and the files measured: a 1 KiB page, a
# 100 KiB script with its gzip sibling and a 5 MiB file.
make_serve_site() {
  cp -r "$repo/examples/site" "$1"
  { printf '<!doctype html><p>' && head -c $((1024 - 18)) /dev/zero | tr '\0' 'p'; } >"$1/page.html"
  awk 'BEGIN { for (i = 0; i < 4000; i++) printf "function f%d(x) { return x + %d; }\n", i, i }' >"$1/js/big.js"
  truncate -s 102400 "$1/js/big.js"
  gzip -9 -n -k "$1/js/big.js"
  head -c $((5 * 1024 * 1024)) /dev/urandom >"$1/big.bin"
  chmod -R a+rX "$1"
}

# nginx_conf PORT WORKERS: nginx serving $dir/site on PORT, the way a static
# site is served: sendfile, precompressed siblings, no access log.
nginx_conf() {
  cat <<EOF
worker_processes $2;
error_log $dir/logs/error.log;
pid $dir/nginx.pid;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  tcp_nopush on;
  gzip_static on;
  keepalive_requests 1000000;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  server {
    listen 127.0.0.1:$1;
    root $dir/site;
  }
}
EOF
}

# serve_row CONNECTIONS CASE NAME: one line of the table, from the measures:
# medians of each server's rounds, and the median of the rounds' ratios (the
# two sides of a round ran back to back, under the same load from elsewhere).
serve_row() {
  local side row="| $3 | $1" column
  for column in 1 2; do
    row+=" | $(awk -v k=$column '{ print $k }' "$dir/nginx-$1-$2" | median)"
    for side in std hyper; do
      row+=" | $(awk -v k=$column '{ print $k }' "$dir/$side-$1-$2" | median)"
      row+=" ($(two_places "$(paste "$dir/nginx-$1-$2" "$dir/$side-$1-$2" |
        awk -v k=$column '{ print $(k + 2) / $k }' | median)"))"
    done
  done
  echo "$row |"
}

serve_section() {
  local rounds=${TROVE_BENCH_SERVE_ROUNDS:-5} i c t side workers tag header
  local serve_target=$work/serve-target connection_counts
  read -r -a connection_counts <<<"${TROVE_BENCH_CONNECTIONS:-32 256}"
  dir=$work/serve server_pids=() server_cpus=${TROVE_BENCH_SERVER_CPUS:-0-1}
  client_cpus=${TROVE_BENCH_CLIENT_CPUS:-2-3} serve_seconds=${TROVE_BENCH_SERVE_SECONDS:-5}
  wrk_threads=${TROVE_BENCH_WRK_THREADS:-2}
  if ! command -v nginx >/dev/null || ! command -v wrk >/dev/null || ! command -v curl >/dev/null; then
    if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
      log "installing nginx-light, wrk and curl"
      apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq nginx-light wrk curl >/dev/null
    else
      log "serving needs nginx, wrk and curl (Debian: apt-get install nginx-light wrk curl)"
      return 1
    fi
  fi
  workers=$(taskset -c "$server_cpus" nproc)
  rm -rf "$dir" && mkdir -p "$dir/logs" "$dir/temp"
  make_serve_site "$dir/site"
  # The servers embed the measured site, built apart from their usual builds.
  log "building the std server and the hyper server (release)"
  (cd "$repo" && TROVE_EXAMPLE_SITE="$dir/site" CARGO_TARGET_DIR="$serve_target" \
    cargo build --offline --release -q -p trove-serve)
  (cd "$repo/bench/server" && TROVE_EXAMPLE_SITE="$dir/site" CARGO_TARGET_DIR="$serve_target/hyper" \
    cargo build --offline --locked --release -q)
  declare -gA port_of=()
  port_of[nginx]=$(free_port 18080)
  nginx_conf "${port_of[nginx]}" "$workers" >"$dir/nginx.conf"
  trap stop_servers EXIT
  taskset -c "$server_cpus" nginx -e "$dir/logs/error.log" -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' &
  server_pids+=($!)
  wait_for_port "${port_of[nginx]}" "${server_pids[-1]}" || { log "nginx did not start:"; cat "$dir/logs/error.log" >&2; return 1; }
  start_example std "$serve_target/release/serve" --quiet
  start_example hyper "$serve_target/hyper/release/trove-bench-server"
  local sides=(nginx std hyper) names=("1 KiB page" "100 KiB script" "100 KiB script, gzip" "5 MiB file" "304")
  local targets=(/page.html /js/big.js /js/big.js /big.bin /page.html)
  local -A header_of=([2]="Accept-Encoding: gzip")
  # Each server answers the 304 to a tag of its own.
  for side in "${sides[@]}"; do
    tag=$(curl -sS -o /dev/null -D - "http://127.0.0.1:${port_of[$side]}/page.html" |
      tr -d '\r' | awk 'tolower($1) == "etag:" { print $2 }')
    header_of[4-$side]="If-None-Match: $tag"
  done
  log "serving: $rounds rounds of ${serve_seconds} s per server, target and connection count"
  for ((i = 0; i < rounds; i++)); do
    for c in "${connection_counts[@]}"; do
      for t in "${!targets[@]}"; do
        for side in "${sides[@]}"; do
          header=${header_of[$t]:-}
          [[ $t == 4 ]] && header=${header_of[4-$side]}
          measure "$side" "$c" "${targets[$t]}" "$header" >>"$dir/$side-$c-$t"
        done
      done
    done
  done
  stop_servers
  trap - EXIT
  echo
  echo "### Serving: the example servers against nginx"
  echo
  echo "$(nginx -v 2>&1 | sed 's/^nginx version: //') with $workers workers (\`sendfile\`, \`gzip_static\`," \
    "no access log) against the std server (\`examples/serve\`, \`--quiet\`) and the hyper server" \
    "(\`bench/server\`: the hyper example's glue on a single-threaded runtime per core, large bodies as pages)," \
    "release builds, all on cores $server_cpus;" \
    "$(wrk --version 2>&1 | head -1 | cut -d' ' -f1-2) on cores $client_cpus, $wrk_threads threads," \
    "keep-alive connections, ${serve_seconds} s per run, medians of $rounds rounds. Ratios (medians of" \
    "the rounds' ratios) are the server's over nginx's: above 1 is more requests per second;" \
    "below 1, a shorter p99 latency."
  echo
  echo '| case | connections | nginx req/s | std req/s (ratio) | hyper req/s (ratio) | nginx p99 ms | std p99 ms (ratio) | hyper p99 ms (ratio) |'
  echo '|---|---|---|---|---|---|---|---|'
  for c in "${connection_counts[@]}"; do
    for t in "${!targets[@]}"; do
      serve_row "$c" "$t" "${names[$t]}"
    done
  done
  echo
  if [[ -s $dir/errors ]]; then
    echo "Runs with errors (wrk counts a request that took over 2 s as a timeout):"
    echo
    sed 's/^/- /' "$dir/errors"
  else
    echo "No run had an error answer, a socket error or a request that took over 2 s."
  fi
  echo
  echo "The responder alone, per request (\`cargo bench -p trove --bench respond\`, best of 7 rounds):"
  echo
  (cd "$repo" && cargo bench --offline -q -p trove --bench respond 2>/dev/null)
}
