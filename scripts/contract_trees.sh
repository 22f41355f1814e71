# The trees of contract/trees.txt made on disk from this side, for the lanes
# whose tests run where their own side cannot make them: under wine, a test
# can make no link, but Unix links made here show there as reparse points for
# directories and plain files for files (sourced, not run).
#
# make_contract_trees DIR makes each tree as DIR/NAME and exports DIR, made
# absolute, as TROVE_CONTRACT_TREES, where the contract's readers look for a
# tree they cannot make. Only trees that wine shows as Linux does are made: of
# directories, files and links that lead somewhere. A tree with a special
# file, an unreadable directory, a dangling link (which wine leaves out of
# a listing), a name holding `\` (a separator to Windows) or a quoted field
# is not made, and the readers skip it as before.

make_contract_trees() {
  local top=$1 contract=$PWD/contract/trees.txt name="" kind path target rest
  local walks=0 unmade=0 links=() link
  rm -rf "$top" && mkdir -p "$top" && top=$(cd "$top" && pwd) || return 1
  # Drops the tree just made where wine would not show it whole.
  finish_tree() {
    [ -n "$name" ] || return 0
    for link in "${links[@]}"; do [ -e "$link" ] || unmade=1; done
    if [ "$unmade" != 0 ]; then rm -rf "${top:?}/$name"; fi
  }
  while read -r kind path target rest; do
    case $kind in
    '' | '#'*) continue ;;
    tree)
      finish_tree || return 1
      name=$path walks=0 unmade=0 links=()
      mkdir "$top/$name" || return 1
      continue
      ;;
    walk) walks=1 ;;
    esac
    [ "$walks" = 0 ] && [ "$unmade" = 0 ] || continue
    case $target in '#'*) target="" rest="" ;; esac
    case $rest in '' | '#'*) ;; *) unmade=1 && continue ;; esac
    case "$path$target" in *"'"* | *\\*) unmade=1 && continue ;; esac
    case $kind in
    dir) mkdir "$top/$name/$path" ;;
    file) printf '%s' "$target" >"$top/$name/$path" ;;
    link) ln -s "$target" "$top/$name/$path" && links+=("$top/$name/$path") ;;
    *) unmade=1 ;;
    esac || return 1
  done <"$contract"
  finish_tree && export TROVE_CONTRACT_TREES=$top
}
