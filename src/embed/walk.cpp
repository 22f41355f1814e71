// The walk: each directory listed once, each file's absolute path derived
// where that is exact, the expression appended to one string.
#include "src/embed/walk.h"

#include <optional>
#include <utility>
#include <vector>

#include "src/base/buffer.h"
#include "src/base/escape.h"
#include "src/base/inputs.h"
#include "src/base/utf8.h"
#include "src/embed/disk.h"
#include "src/embed/entry_filter.h"
#include "src/embed/mounts.h"
#include "src/embed/walk_rules.h"
#include "src/output/expression.h"

namespace trove {
namespace {

// Where a directory's entries are once every link is resolved: the absolute
// path of the directory and its separator. The absolute path of an entry
// that does not lead elsewhere is this prefix and the entry's name
// (resolve_entry_prefix and absolute_is_prefix_and_name say when).
using AbsolutePrefix = std::optional<std::string>;

struct Walk {
  std::string out;
  Ancestors ancestors;
  std::optional<MountTable> mounts;  // read when first needed
  Inputs* inputs;                    // nothing when no one asked
  const Patterns& patterns;          // none for `trove!`
};

// One entry's listed path and relative text, each written over its
// directory's part in a buffer that all the entries of a directory share, so
// that an entry costs no allocation; and the directory's parts of the
// relative text and of the absolute path as they stand in a literal, escaped
// once for all its entries.
struct EntryPaths {
  Path child;
  std::string relative;
  size_t child_base;
  size_t relative_base;
  std::string escaped_relative;
  bool prefix_is_text;
  std::string escaped_prefix;
};

EntryPaths paths_below(const Path& path, const std::string& relative,
                       const AbsolutePrefix& prefix) {
  EntryPaths paths{path, relative, 0, 0, {}, prefix && is_valid_utf8(*prefix), {}};
  if (paths.child.empty() || paths.child.back() != '/') paths.child += '/';
  if (!paths.relative.empty()) paths.relative += '/';
  paths.child_base = paths.child.size();
  paths.relative_base = paths.relative.size();
  paths.escaped_relative = escaped(paths.relative);
  if (paths.prefix_is_text) paths.escaped_prefix = escaped(*prefix);
  return paths;
}

// The entry's relative text, as its file expression's literal takes it.
PartlyEscaped relative_text(const EntryPaths& paths) {
  return {paths.escaped_relative, std::string_view(paths.relative).substr(paths.relative_base)};
}

// Moves `paths` to the entry `name`: its listed path, and its relative text,
// the name lossily decoded and each backslash turned into "/".
void move_to_entry(EntryPaths& paths, std::string_view name) {
  paths.child.resize(paths.child_base);
  paths.child += name;
  paths.relative.resize(paths.relative_base);
  append_lossy_utf8(paths.relative, name);
  for (size_t i = paths.relative_base; i < paths.relative.size(); ++i) {
    if (paths.relative[i] == '\\') paths.relative[i] = '/';
  }
}

// Whether the absolute path of a file is its directory's prefix and its
// name.
bool absolute_is_prefix_and_name(const AbsolutePrefix& prefix, const ListedEntry& entry) {
  return prefix && !entry.may_lead_elsewhere && joins_within_limit(*prefix, entry.name);
}

// What is mounted where is known only by absolute path: without the
// directory's prefix, no entry may be taken at the listing's word.
const std::vector<std::string>* mount_points_in(Walk& walk, const AbsolutePrefix& prefix) {
  if (!prefix) return nullptr;
  if (!walk.mounts) walk.mounts = read_mount_table();
  return mounted_names(*walk.mounts, *prefix);
}

AbsolutePrefix prefix_below(const AbsolutePrefix& prefix, const ListedEntry& entry) {
  if (!prefix || entry.may_lead_elsewhere) return std::nullopt;
  std::string below = *prefix;
  below.append(entry.name) += prefix->back();  // the system's separator
  return below;
}

// `resolved_head` and `resolved_tail` make up the file's resolved path, as
// `absolute` does in its literal's form.
void write_file(Walk& walk, const EntryPaths& paths, PartlyEscaped absolute, bool absolute_is_text,
                std::string_view resolved_head, std::string_view resolved_tail) {
  if (absolute_is_text) {
    include_file_entry_text(walk.out, relative_text(paths), absolute);
    return;
  }
  // Rule 6: a file whose absolute path is not text goes inline.
  inline_file_entry_text(walk.out, relative_text(paths), contents_or_fail(paths.child));
  if (walk.inputs) walk.inputs->add_inline_file(std::string(resolved_head) += resolved_tail);
}

// The directory whose listing changes when an entry of `path` is added,
// removed or renamed: its prefix without the last "/", or else `path`
// resolved now; where that fails too, the listed path, which names the
// same directory as long as nothing moves it.
void record_directory(Inputs& inputs, const Path& path, const AbsolutePrefix& prefix) {
  if (prefix) {
    std::string_view resolved = *prefix;
    if (resolved.size() > 1) resolved.remove_suffix(1);
    inputs.add_directory(resolved);
    return;
  }
  Expected<Path> absolute = resolve_absolute(path);
  inputs.add_directory(absolute.ok() ? absolute.value() : path);
}

// Room that every entry may take without growing the output on the way.
constexpr size_t kEntrySlack = size_t{1} << 16;

// `identity` is that of the status by which `path` passed as a directory;
// `included`, that an include pattern matched it or a directory above it.
// Whether it holds an entry; with include patterns, a directory that holds
// none is left out, and its text is taken back.
bool write_dir(Walk& walk, const Path& path, const std::string& relative, AbsolutePrefix prefix,
               const Identity& identity, bool included) {
  if (!prefix) prefix = resolve_entry_prefix(path);
  Expected<Listing> listed = list_entries(path, mount_points_in(walk, prefix));
  if (!listed.ok()) fail_unlisted(path, listed.error());  // rule 2
  if (walk.inputs) record_directory(*walk.inputs, path, prefix);
  const std::vector<ListedEntry>& entries = listed.value().entries;
  walk.ancestors.push_back({identity, &path});

  open_dir_text(walk.out, relative);
  EntryPaths paths = paths_below(path, relative, prefix);
  // Patterns need an entry's relative text before anything else of it;
  // without them, the common file below never makes it.
  const bool filtered = !walk.patterns.empty();
  size_t written = 0;
  for (const ListedEntry& entry : entries) {
    EntryFate fate = EntryFate::Embedded;
    if (filtered) {
      move_to_entry(paths, entry.name);
      fate =
          entry_fate(walk.patterns, paths.relative, entry.kind == EntryKind::Directory, included);
      if (fate == EntryFate::Left) continue;
    }
    reserve_more(walk.out, kEntrySlack);
    const size_t entry_start = walk.out.size();
    entry_gap_text(walk.out, written == 0);
    if (entry.kind == EntryKind::RegularFile && paths.prefix_is_text &&
        absolute_is_prefix_and_name(prefix, entry) && stands_for_itself(entry.name)) {
      // The common file: its name is the last part of its relative text and
      // of its absolute path as it is, with nothing to decode or replace.
      include_file_entry_text(walk.out, {paths.escaped_relative, entry.name},
                              {paths.escaped_prefix, entry.name});
      ++written;
      continue;
    }
    if (!filtered) move_to_entry(paths, entry.name);
    switch (entry.kind) {
      case EntryKind::Directory:
        refuse_cycle(paths.child, entry.identity, walk.ancestors);  // rule 4
        open_dir_entry_text(walk.out);
        if (!write_dir(walk, paths.child, paths.relative, prefix_below(prefix, entry),
                       entry.identity, fate == EntryFate::Embedded) &&
            !walk.patterns.include.empty()) {
          walk.out.resize(entry_start);
          continue;
        }
        close_dir_entry_text(walk.out);
        break;
      case EntryKind::RegularFile:
        if (absolute_is_prefix_and_name(prefix, entry)) {
          write_file(walk, paths, {paths.escaped_prefix, entry.name},
                     paths.prefix_is_text && is_valid_utf8(entry.name), *prefix, entry.name);
        } else {
          Expected<Path> absolute =
              entry.absolute.empty() ? resolve_absolute(paths.child) : entry.absolute;
          if (!absolute.ok()) fail_unresolved(paths.child, absolute.error());  // rule 5
          write_file(walk, paths, {"", absolute.value()}, is_valid_utf8(absolute.value()), "",
                     absolute.value());
        }
        break;
      case EntryKind::Neither:
        fail_not_file_or_directory(paths.child);  // rule 3
    }
    ++written;
  }
  close_dir_text(walk.out);
  walk.ancestors.pop_back();
  return written > 0;
}

}  // namespace

std::string expand_dir(const Path& root, Inputs* inputs, const Patterns& patterns) {
  Identity identity = root_directory_identity(root);  // rule 1
  Walk walk{{}, {}, {}, inputs, patterns};
  // Capacity not yet written to is only address space: start where most
  // trees fit, so that small ones never grow the output at all.
  walk.out.reserve(size_t{16} << 20);
  advise_large_pages(walk.out);
  write_dir(walk, root, "", std::nullopt, identity, false);
  return std::move(walk.out);
}

}  // namespace trove
