# Builds through a compiler cache (sccache), on stable and on nightly
#
# Debian's sccache, installed when missing, with its disk cache under
# target/, on stable and, where `rustup run nightly` works, on nightly. A
# scratch library crate calls trove!, as a user's crate does; its program
# prints what the library embedded. Each toolchain checks that
#   - the crate builds (on nightly: the macro, finding that this sccache
#     cannot take a directory in dep-info, reports none);
#   - a second clone in another directory is served from the cache (the
#     crates outside the clone: this sccache keys a crate on its directory),
#     and so through a Redis store shared as a team shares one (Debian's
#     redis-server on a port of the lane's own), where the sccache has one;
#   - every change that the manual says a build through the cache sees
#     rebuilds to the right program, and the changes it says are not seen
#     are indeed answered from the cache.

root=$PWD
work=$root/target/sccache-test

# The manual's build script for a cache that keys on dep-info, exactly.
cache_recipe='// build.rs, for trove!("$CARGO_MANIFEST_DIR/assets")
use std::hash::{Hash, Hasher};
use std::path::Path;

fn main() {
    println!("cargo:rerun-if-changed=assets");
    let mut digest = std::collections::hash_map::DefaultHasher::new();
    shape(Path::new("assets"), &mut digest);
    println!("cargo:rustc-check-cfg=cfg(trove_tree, values(any()))");
    println!("cargo:rustc-cfg=trove_tree=\"{:x}\"", digest.finish());
}

/// Every entry'"'"'s path and kind, and the bytes of every file whose path is not
/// UTF-8 (those the macro copies inline).
fn shape(dir: &Path, digest: &mut impl Hasher) {
    let mut paths: Vec<_> = std::fs::read_dir(dir)
        .unwrap()
        .map(|entry| entry.unwrap().path())
        .collect();
    paths.sort();
    for path in paths {
        path.hash(digest);
        if path.is_dir() {
            shape(&path, digest);
        } else if path.to_str().is_none() {
            std::fs::read(&path).unwrap().hash(digest);
        }
    }
}'
# The manual's build script for stable without a cache.
plain_recipe='fn main() {
    println!("cargo:rerun-if-changed=assets");
}'

# make_project DIR TEMPLATE BUILD-SCRIPT: the scratch crate, with a.txt and
# sub/b.txt in its tree.
make_project() {
  local dir=$1
  mkdir -p "$dir/src" "$dir/assets/sub"
  cat >"$dir/Cargo.toml" <<EOF
[package]
name = "cached"
version = "0.1.0"
edition = "2021"

[dependencies]
trove = { path = "$root/runtime" }

[workspace]
EOF
  printf 'pub static TREE: trove::Dir = trove::trove!("%s");\n' "$2" >"$dir/src/lib.rs"
  cat >"$dir/src/main.rs" <<'EOF'
// Every entry, sorted: `path/` for a directory, `path text` for a file.
fn main() {
    let mut lines: Vec<String> = cached::TREE
        .walk()
        .map(|entry| match entry {
            trove::DirEntry::Dir(dir) => format!("{}/", dir.path()),
            trove::DirEntry::File(file) => {
                format!("{} {}", file.path(), String::from_utf8_lossy(file.contents()))
            }
        })
        .collect();
    lines.sort();
    println!("{}", lines.join(" | "));
}
EOF
  [ -n "$3" ] && printf '%s\n' "$3" >"$dir/build.rs"
  printf a >"$dir/assets/a.txt"
  printf b >"$dir/assets/sub/b.txt"
}

# build DIR EXPECTED [hit|miss|fresh]: builds the crate through the cache and
# checks what the program prints. With a third word, also what the cache did
# for the library: served it (hit), compiled it (miss), or was not asked
# because cargo found it fresh.
build() {
  local dir=$1 expected=$2 cached=${3:-} stats got
  sccache --zero-stats >/dev/null
  if ! (cd "$dir" && $toolchain cargo build --offline -q); then
    echo "FAILED: the build in $dir failed"
    return 1
  fi
  stats=$(sccache --show-stats)
  hits=$(awk '/^Cache hits +[0-9]/ { print $3 }' <<<"$stats")
  misses=$(awk '/^Cache misses +[0-9]/ { print $3 }' <<<"$stats")
  got=$("$dir/target/debug/cached")
  echo "  $change: cache hits $hits, misses $misses; $got"
  if [ "$got" != "$expected" ]; then
    echo "FAILED: $change: expected $expected"
    return 1
  fi
  case $cached in
    hit) [ "$hits" -ge 1 ] && [ "$misses" -eq 0 ] ;;
    miss) [ "$misses" -ge 1 ] ;;
    fresh) [ "$hits" -eq 0 ] && [ "$misses" -eq 0 ] ;;
    *) true ;;
  esac || {
    echo "FAILED: $change: the cache was expected to answer '$cached'"
    return 1
  }
}

# What changed before a build, for the log; what the cache did in it.
change="" hits=0 misses=0

# The crate with the cache recipe, then a second clone, then every change.
recipe_sequence() {
  local one=$1/one two=$1/two
  make_project "$one" '$CARGO_MANIFEST_DIR/assets' "$cache_recipe"
  cp -r "$one" "$two"
  change="first build" build "$one" "a.txt a | sub/ | sub/b.txt b" miss &&
    change="second clone, elsewhere" build "$two" "a.txt a | sub/ | sub/b.txt b" &&
    served_from_cache &&
    change="nothing changed" build "$one" "a.txt a | sub/ | sub/b.txt b" fresh &&
    { printf a2 >"$one/assets/a.txt"; } &&
    change="a file edited" build "$one" "a.txt a2 | sub/ | sub/b.txt b" miss &&
    { printf c >"$one/assets/sub/c.txt"; } &&
    change="a file added" build "$one" "a.txt a2 | sub/ | sub/b.txt b | sub/c.txt c" miss &&
    { rm "$one/assets/sub/c.txt"; } &&
    change="a file removed" build "$one" "a.txt a2 | sub/ | sub/b.txt b" &&
    { mv "$one/assets/a.txt" "$one/assets/d.txt"; } &&
    change="a file renamed, same bytes" build "$one" "d.txt a2 | sub/ | sub/b.txt b" miss &&
    { mv "$one/assets/sub/b.txt" "$one/assets/b.txt"; } &&
    change="a file moved, same bytes" build "$one" "b.txt b | d.txt a2 | sub/" miss &&
    { mkdir "$one/assets/empty"; } &&
    change="an empty directory added" build "$one" "b.txt b | d.txt a2 | empty/ | sub/" miss &&
    { rmdir "$one/assets/empty"; } &&
    change="an empty directory removed" build "$one" "b.txt b | d.txt a2 | sub/" &&
    { printf raw >"$one/assets/$(printf 'r\377')"; } &&
    change="an inline file added" build "$one" "b.txt b | d.txt a2 | r� raw | sub/" miss &&
    { printf raw2 >"$one/assets/$(printf 'r\377')"; } &&
    change="an inline file edited" build "$one" "b.txt b | d.txt a2 | r� raw2 | sub/" miss
}

# The second clone's build was served from the cache, for the crates that
# lie outside both clones.
served_from_cache() {
  [ "$hits" -ge 1 ] || {
    echo "FAILED: the second clone got nothing from the cache"
    return 1
  }
}

# The stable recipe without the cache recipe: what the cache does not see
# comes back from it, as the manual says.
plain_sequence() {
  local one=$1/one
  make_project "$one" '$CARGO_MANIFEST_DIR/assets' "$plain_recipe"
  change="first build" build "$one" "a.txt a | sub/ | sub/b.txt b" miss &&
    { printf a2 >"$one/assets/a.txt"; } &&
    change="a file edited" build "$one" "a.txt a2 | sub/ | sub/b.txt b" miss &&
    { printf c >"$one/assets/c.txt"; } &&
    change="a file added" build "$one" "a.txt a2 | c.txt c | sub/ | sub/b.txt b" miss &&
    { mv "$one/assets/c.txt" "$one/assets/e.txt"; } &&
    change="not seen: a file renamed" build "$one" "a.txt a2 | c.txt c | sub/ | sub/b.txt b" hit &&
    { mkdir "$one/assets/empty"; } &&
    change="not seen: an empty directory added" build "$one" "a.txt a2 | c.txt c | sub/ | sub/b.txt b" hit
}

# Nightly without any build script: the macro reports what it read, minus
# the directories, which this sccache cannot take. Seen: edits of embedded
# files (the compiler's own) and the template's variable.
nightly_tracking_sequence() {
  local one=$1/one two=$1/two
  make_project "$one" '$CARGO_MANIFEST_DIR/$TREE_NAME' ""
  cp -r "$one/assets" "$one/other"
  printf o >"$one/other/sub/b.txt"
  cp -r "$one" "$two"
  export TREE_NAME=assets
  change="first build" build "$one" "a.txt a | sub/ | sub/b.txt b" miss &&
    tracks_directories "$one" no &&
    change="second clone, elsewhere" build "$two" "a.txt a | sub/ | sub/b.txt b" &&
    served_from_cache &&
    { printf a2 >"$one/assets/a.txt"; } &&
    change="a file edited" build "$one" "a.txt a2 | sub/ | sub/b.txt b" miss &&
    TREE_NAME=other change="the template's variable changed" build "$one" "a.txt a | sub/ | sub/b.txt o" miss &&
    change="the variable changed back" build "$one" "a.txt a2 | sub/ | sub/b.txt b" &&
    change="nothing changed" build "$one" "a.txt a2 | sub/ | sub/b.txt b" fresh
}

# tracks_directories DIR yes|no: whether the macro's build script, in the
# clone's last build, turned tracking on with directories (yes) or without
# them (no).
tracks_directories() {
  local output
  output=$(ls -t "$1"/target/debug/build/trove-macros-*/output | head -n 1)
  local found=no
  grep -qx 'cargo:rustc-cfg=trove_tracking_directories' "$output" && found=yes
  if ! grep -qx 'cargo:rustc-cfg=trove_tracking' "$output" || [ $found != "$2" ]; then
    echo "FAILED: expected tracking, directories: $2; the build script said:"
    grep rustc-cfg "$output"
    return 1
  fi
  echo "  the macro tracks directories: $2"
}

# Without the cache, directories are tracked unless TROVE_TRACK_DIRECTORIES=0
# says otherwise; a change of the switch builds the macro again.
nightly_switch_sequence() {
  local one=$1/one
  make_project "$one" '$CARGO_MANIFEST_DIR/assets' ""
  (
    unset RUSTC_WRAPPER
    change="no wrapper" build "$one" "a.txt a | sub/ | sub/b.txt b" && tracks_directories "$one" yes &&
      TROVE_TRACK_DIRECTORIES=0 change="TROVE_TRACK_DIRECTORIES=0" build "$one" "a.txt a | sub/ | sub/b.txt b" &&
      tracks_directories "$one" no
  )
}

# cache_lane NAME TOOLCHAIN PORT SEQUENCE...: its own sccache server and disk
# cache.
cache_lane() {
  local name=$1
  toolchain=$2
  export SCCACHE_DIR=$work/$name/cache SCCACHE_SERVER_PORT=$3
  shift 3
  local status=0 sequence
  for sequence in "$@"; do
    mkdir -p "$work/$name/$sequence"
    echo "$sequence:"
    "$sequence" "$work/$name/$sequence" || status=1
  done
  # The server this lane started.
  sccache --stop-server >/dev/null 2>&1 || true
  return $status
}

# A team's shared store: Debian's redis-server on a port of the lane's own,
# stopped when the sequence ends, also when it fails. The recipe's crate
# and its second clone, standing for two machines, build through it.
shared_store() {
  local redis_port=$((port + 2)) redis_pid status=0
  mkdir -p "$work/redis"
  redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no \
    --dir "$work/redis" >"$work/redis/server.log" 2>&1 &
  redis_pid=$!
  local answered=no
  for _ in $(seq 50); do
    redis-cli -p "$redis_port" ping 2>/dev/null | grep -q PONG && answered=yes && break
    sleep 0.1
  done
  if [ $answered = no ]; then
    echo "FAILED: redis-server did not answer on port $redis_port:"
    tail -n 5 "$work/redis/server.log"
    kill "$redis_pid" 2>/dev/null
    return 1
  fi
  (
    export SCCACHE_REDIS=redis://127.0.0.1:$redis_port SCCACHE_SERVER_PORT=$((port + 3))
    # Debian's sccache may be built without the Redis store, and then
    # refuses to start with it.
    if ! sccache --start-server >"$work/redis/sccache-start.log" 2>&1; then
      note_skip "the Redis store" "$(sccache --version) is built without it ($(tail -n 1 "$work/redis/sccache-start.log"))"
      exit 0
    fi
    sccache --show-stats | grep -q '^Cache location *Redis' || {
      echo "FAILED: sccache started, but not on the Redis store:"
      sccache --show-stats | grep '^Cache location'
      exit 1
    }
    toolchain=""
    mkdir -p "$work/redis/recipe"
    echo "recipe_sequence through the Redis store:"
    recipe_sequence "$work/redis/recipe"
    status=$?
    sccache --stop-server >/dev/null 2>&1 || true
    exit $status
  ) || status=1
  kill "$redis_pid" 2>/dev/null
  wait "$redis_pid" 2>/dev/null
  return $status
}

# Ports for the lanes' servers, apart from the default one and each other.
port=$((20000 + $$ % 20000))
stable() { cache_lane stable "" $port recipe_sequence plain_sequence; }
nightly() {
  if ! rustup run nightly rustc --version >/dev/null 2>&1; then
    note_skip "nightly through sccache" "no nightly toolchain (\`rustup run nightly\` fails)"
    return 0
  fi
  cache_lane nightly "rustup run nightly" $((port + 1)) nightly_tracking_sequence recipe_sequence nightly_switch_sequence
}

through_sccache() { step "$1 through sccache" "$1"; }

lane() {
  ensure_debian_packages sccache redis-server || return 1
  rm -rf "$work" && mkdir -p "$work" || return 1
  # sccache does not cache incremental compiles.
  export CARGO_INCREMENTAL=0 RUSTC_WRAPPER=sccache
  unset RUSTC RUSTDOC RUSTFLAGS CARGO_ENCODED_RUSTFLAGS CARGO_TARGET_DIR TROVE_TRACK_DIRECTORIES
  lane_note "builds through $(sccache --version)"
  in_parallel through_sccache stable nightly shared_store
}
