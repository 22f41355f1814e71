# What `trove_filtered!` saves: a real front-end package with its source maps
# left out (binary size and build time), and a tree whose 100,000-file
# node_modules/ is excluded, whose walk should cost what the rest costs.

# real_site: the unpacked npm package that the site case embeds, fetched
# once with `npm pack`; where npm cannot fetch it, a synthetic one of the
# same shape (bundles beside source maps three times their size).
real_site() {
  local dir=$work/site package=${TROVE_BENCH_NPM_PACKAGE:-bootstrap@5.3.3} d
  if [[ ! -e $dir.done ]]; then
    rm -rf "$dir" && mkdir -p "$dir"
    if command -v npm >/dev/null && (cd "$dir" && timeout 300 npm pack -q "$package" >/dev/null 2>&1); then
      tar -xzf "$dir"/*.tgz -C "$dir" && rm "$dir"/*.tgz
      echo "the npm package $package" >"$dir.what"
    else
      log "npm pack $package failed: making a synthetic site"
      mkdir -p "$dir/package"
      for d in css js; do
        mkdir -p "$dir/package/dist/$d"
        for i in 0 1 2 3 4 5 6 7; do
          head -c 200000 /dev/urandom | base64 >"$dir/package/dist/$d/b$i.min.$d"
          head -c 600000 /dev/urandom | base64 >"$dir/package/dist/$d/b$i.min.$d.map"
        done
      done
      echo "a synthetic site (npm pack $package failed)" >"$dir.what"
    fi
    touch "$dir.done"
  fi
  echo "$dir/package"
}

# make_node_modules_trees: the rest of a project (100 directories of 100
# files) alone, and the same with a node_modules/ of 1,000 directories of
# 100 files beside it.
make_node_modules_trees() {
  local top=$trees/with-node-modules d
  make_wide nm-rest 100 100 64
  [[ -e $top.done ]] && return
  log "making with-node-modules"
  rm -rf "$top" && mkdir -p "$top/node_modules"
  cp -r "$trees/nm-rest/." "$top/"
  for ((d = 0; d < 1000; d++)); do
    mkdir "$top/node_modules/$(printf 'p%04d' $d)"
    fill "$top/node_modules/$(printf 'p%04d' $d)" 100 64
  done
  touch "$top.done"
}

patterns_section() {
  local site release_size
  site=$(real_site)
  make_node_modules_trees
  make_crate site-all "trove::trove!(\"$site\")"
  make_crate site-no-maps "trove::trove_filtered!(\"$site\", exclude = [\"**/*.map\"])"
  log "building the site crates (release)"
  for crate in site-all site-no-maps; do
    (cd "$work/crates/$crate" && CARGO_TARGET_DIR="$work/target-$crate" cargo build --offline -q --release)
  done
  release_size() { stat -c %s "$work/target-$1/release/bench-$1"; }
  local all_bytes no_maps_bytes
  all_bytes=$(release_size site-all)
  no_maps_bytes=$(release_size site-no-maps)
  read -r all_ms no_maps_ms build_ratio < <(paired wall "$build_rounds" \
    "$(incremental site-all) --release" "$(incremental site-no-maps) --release")
  echo
  echo "### Patterns: a real site without its source maps"
  echo
  echo "$(cat "$work/site.what"): $(find "$site" -type f | wc -l) files," \
    "$(du -sb "$site" | cut -f1) bytes, of which $(find "$site" -name '*.map' | wc -l) source maps of" \
    "$(find "$site" -name '*.map' -print0 | du -cb --files0-from=- | tail -1 | cut -f1) bytes." \
    "Release builds; the build time is that of an incremental \`cargo build --release\`" \
    "(source touched), median of $build_rounds paired rounds."
  echo
  echo '| crate | binary bytes | build ms |'
  echo '|---|---|---|'
  echo "| \`trove!\` | $all_bytes | $all_ms |"
  echo "| \`trove_filtered!(..., exclude = [\"**/*.map\"])\` | $no_maps_bytes | $no_maps_ms |"
  echo "| ratio | $(ratio "$no_maps_bytes" "$all_bytes") | $(two_places "$build_ratio") |"

  local nm=$trees/with-node-modules rest=$trees/nm-rest
  echo
  echo "### Patterns: a node_modules/ of 100,000 files left out"
  echo
  echo "CPU time (user + system) of trove-expand, output to /dev/null; the project's own" \
    "files are $(find "$rest" -type f | wc -l) in $(find "$rest" -mindepth 1 -type d | wc -l)" \
    "directories; medians of $rounds paired rounds, each against the project without node_modules/."
  echo
  echo '| walk | ms | project alone ms | ratio |'
  echo '|---|---|---|---|'
  local label args
  for label in "whole tree, no pattern" "--exclude node_modules" "--exclude '**/node_modules'" \
    "--include 'd*/**'"; do
    case $label in
      whole*) args="" ;;
      *) args=$label ;;
    esac
    read -r rest_ms ours_ms nm_ratio < <(paired cpu "$rounds" "'$expand' '$rest'" "'$expand' $args '$nm'")
    echo "| \`trove-expand $args\` on the tree with node_modules/ | $ours_ms | $rest_ms | $(two_places "$nm_ratio") |"
  done
  read -r plain_ms matched_ms match_ratio < <(paired cpu "$rounds" "'$expand' '$trees/100k'" \
    "'$expand' --exclude '**/*.map' --exclude '**/.git' '$trees/100k'")
  echo
  echo "The matcher's own cost: \`trove-expand --exclude '**/*.map' --exclude '**/.git'\` on the" \
    "100,000-file tree, which both patterns test at every entry and neither matches, takes" \
    "$matched_ms ms against $plain_ms ms without them (ratio $(two_places "$match_ratio"))."
}
