# What a project pays: a crate shaped like a web service (serde with derive,
# serde_json, hyper 0.14 and tokio, from Debian's packages, read offline
# through a directory source over /usr/share/cargo/registry) built cold, at
# -j1 and at cargo's default, without trove and with one trove! call on 10
# files, that call on this working tree's crates and on another commit's,
# in turn within each round. trove's share is the build with the call less
# the build without it, in the same round.

project_registry=/usr/share/cargo/registry

# make_service_crate CRATE [CRATES]: the service in CRATE; with CRATES (a
# directory of unpacked packages, as package_trove makes), it depends on
# trove and embeds the 10-file tree.
make_service_crate() {
  local crate=$1 crates=${2:-}
  mkdir -p "$crate/src" "$crate/.cargo"
  cat >"$crate/.cargo/config.toml" <<EOF
# Registry crates come from Debian's packages, offline.
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$project_registry"
EOF
  cat >"$crate/Cargo.toml" <<EOF
[package]
name = "service"
version = "0.1.0"
edition = "2021"

# A workspace of its own, whatever directory holds it.
[workspace]

[dependencies]
serde = { version = "1", features = ["derive"] }
serde_json = "1"
hyper = { version = "0.14", features = ["http1", "server", "tcp"] }
tokio = { version = "1", features = ["rt-multi-thread", "macros", "net"] }
EOF
  local assets='fn asset_count() -> usize {
    0
}'
  if [[ -n $crates ]]; then
    cat >>"$crate/Cargo.toml" <<EOF
trove = "0.1.0"

$(trove_patch "$crates")
EOF
    assets="static ASSETS: trove::Dir<'static> = trove::trove!(\"$trees/cold-10\");

fn asset_count() -> usize {
    ASSETS.walk().count()
}"
  fi
  cat >"$crate/src/main.rs" <<EOF
use std::convert::Infallible;
use std::net::SocketAddr;

use hyper::service::{make_service_fn, service_fn};
use hyper::{Body, Request, Response, Server};
use serde::{Deserialize, Serialize};

#[derive(Serialize, Deserialize)]
struct Status {
    name: String,
    assets: usize,
}

$assets

async fn status(_: Request<Body>) -> Result<Response<Body>, Infallible> {
    let status = Status { name: "service".into(), assets: asset_count() };
    Ok(Response::new(Body::from(serde_json::to_string(&status).unwrap())))
}

#[tokio::main]
async fn main() {
    let address = SocketAddr::from(([127, 0, 0, 1], 0));
    let make = make_service_fn(|_| async { Ok::<_, Infallible>(service_fn(status)) });
    let server = Server::bind(&address).serve(make);
    println!("{}", server.local_addr());
}
EOF
}

# make_timed_rustc FILE: a RUSTC_WRAPPER that runs rustc under GNU time and
# adds its elapsed, user and system seconds and the crate's name as a line to
# $TROVE_BENCH_RUSTC_LOG.
make_timed_rustc() {
  cat >"$1" <<'EOF'
#!/bin/sh
name=- previous=
for word in "$@"; do
  [ "$previous" = --crate-name ] && name=$word
  previous=$word
done
exec /usr/bin/time -a -o "$TROVE_BENCH_RUSTC_LOG" -f "%e %U %S $name" "$@"
EOF
  chmod +x "$1"
}

# project_build CRATE JOBS: the wall and CPU ms of cold_build, then the CPU
# ms of trove's own compiles through rustc (its three crates, the build
# script and the script's probe) and through the C++ compiler, and of the
# service crate's compile.
project_build() {
  local crate=$1 times
  rm -f "$crate/rustc.log"
  times=$(RUSTC_WRAPPER=$timed_rustc TROVE_BENCH_RUSTC_LOG=$crate/rustc.log cold_build "$crate" "$2")
  echo "$(cut -d' ' -f1,2 <<<"$times")" \
    "$(awk '$4 ~ /^(trove|trove_core|trove_macros|build_script_main|trove_tracking_check)$/ { s += $2 + $3 }
      END { print s * 1000 }' "$crate/rustc.log")" \
    "$(awk '{ s += $2 + $3 } END { print s * 1000 }' "$crate/cxx.log" 2>/dev/null || echo 0)" \
    "$(awk '$4 == "service" { s += $2 + $3 } END { print s * 1000 }' "$crate/rustc.log")"
}

# project_section [COMMIT]: the comparison, as Markdown.
project_section() {
  local commit=${1:-$(cold_base_commit)} rounds=${TROVE_BENCH_PROJECT_ROUNDS:-5} project=$work/project
  local base_root i jobs side order load_before label
  if ! compgen -G "$project_registry/hyper-0.14*" >/dev/null; then
    log "the project stage needs Debian's librust-hyper-dev, librust-tokio-dev, librust-serde-derive-dev and librust-serde-json-dev"
    exit 1
  fi
  commit=$(git -C "$repo" rev-parse "$commit")
  base_root=$project/base-tree
  git -C "$repo" worktree remove --force "$base_root" 2>/dev/null || true
  rm -rf "$project" && mkdir -p "$project"
  git -C "$repo" worktree add -q --detach "$base_root" "$commit"
  # shellcheck disable=SC2064
  trap "git -C '$repo' worktree remove --force '$base_root'" EXIT
  package_trove "$repo" "$project/this-crates"
  package_trove "$base_root" "$project/base-crates"
  make_service_crate "$project/without"
  make_service_crate "$project/this" "$project/this-crates"
  make_service_crate "$project/base" "$project/base-crates"
  timed_cxx=$project/timed-c++ timed_rustc=$project/timed-rustc
  make_timed_cxx "$timed_cxx"
  make_timed_rustc "$timed_rustc"
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  log "project builds: without trove, with this tree's and with ${commit:0:12}'s, $rounds rounds"
  for side in without base this; do project_build "$project/$side" '' >/dev/null; done
  for ((i = 0; i < rounds; i++)); do
    # Each side goes first in turn.
    case $((i % 3)) in
      0) order="without base this" ;;
      1) order="base this without" ;;
      *) order="this without base" ;;
    esac
    for jobs in 1 ''; do
      for side in $order; do
        project_build "$project/$side" "$jobs" >>"$project/$side-j${jobs:-default}"
      done
      # Per round, each side's share: the build with the call less the
      # build without it (wall, CPU), trove's own compiles, and what the
      # call adds to the service crate's compile; with this tree's share
      # over the base's.
      for side in without base this; do tail -1 "$project/$side-j${jobs:-default}"; done |
        paste -s -d' ' | awk '{ bw = $6 - $1; bc = $7 - $2; bo = $8 + $9; bs = $10 - $5
          tw = $11 - $1; tc = $12 - $2; to = $13 + $14; ts = $15 - $5
          print bw, bc, tw, tc, (bw ? tw / bw : 0), tc / bc, bo, to, to / bo, bs, ts }' >>"$project/added-j${jobs:-default}"
    done
  done
  git -C "$repo" worktree remove --force "$base_root"
  trap - EXIT
  echo
  echo "### What a project pays: a web service's cold build, with one \`trove!\` call and without"
  echo
  echo "This tree against $(git -C "$repo" log -1 --format='%h (%s)' "$commit"): \`cargo build --offline\`" \
    "from an empty target directory of a crate on serde (derive), serde_json, hyper 0.14 and tokio" \
    "from Debian's packages, without trove and with one call on 10 files on each side's packaged" \
    "crates, $rounds rounds; load average $load_before at the start, $(cut -d' ' -f1 /proc/loadavg)" \
    "at the end (on $(nproc) cores). Each cell is min / median / max over the rounds; a ratio is" \
    "this tree's over the base's within one round."
  echo
  echo "trove's share of the whole build: the build with the call less the build without it, in the same round (ms)."
  echo
  echo '| jobs | without trove wall | trove adds wall, before | after | ratio | without trove CPU | trove adds CPU, before | after | ratio |'
  echo '|---|---|---|---|---|---|---|---|---|'
  for jobs in 1 default; do
    echo "| $(jobs_label "$jobs") | $(spread "$project/without-j$jobs" 1) | $(spread "$project/added-j$jobs" 1 0)" \
      "| $(spread "$project/added-j$jobs" 3 0) | $(spread "$project/added-j$jobs" 5 2)" \
      "| $(spread "$project/without-j$jobs" 2) | $(spread "$project/added-j$jobs" 2 0)" \
      "| $(spread "$project/added-j$jobs" 4 0) | $(spread "$project/added-j$jobs" 6 2) |"
  done
  echo
  echo "trove's own compiles, each process's CPU (user + system, ms): rustc on trove, trove-core," \
    "trove-macros, its build script and the script's probe, and the C++ compiler on the library;" \
    "and what the call adds to the service crate's own compile."
  echo
  echo '| jobs | trove compiles CPU, before | after | ratio | service crate adds, before | after |'
  echo '|---|---|---|---|---|---|'
  for jobs in 1 default; do
    echo "| $(jobs_label "$jobs") | $(spread "$project/added-j$jobs" 7 0) | $(spread "$project/added-j$jobs" 8 0)" \
      "| $(spread "$project/added-j$jobs" 9 2) | $(spread "$project/added-j$jobs" 10 0)" \
      "| $(spread "$project/added-j$jobs" 11 0) |"
  done
}
