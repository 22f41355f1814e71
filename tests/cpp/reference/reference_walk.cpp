// The plain walk, entry by entry and path by path.
#include "tests/cpp/reference/reference_walk.h"

#include <vector>

#include "src/base/utf8.h"
#include "src/embed/disk.h"
#include "src/embed/walk_rules.h"
#include "src/output/expression.h"
#include "tests/cpp/reference/relative_text.h"

namespace trove::reference {
namespace {

// The sorted child paths of the directory `path`.
Expected<std::vector<Path>> read_dir(const Path& path) {
  Expected<NameList> list = read_sorted_names(path);
  // The error goes back to the caller, which reports it together with the directory's path.
  if (!list.ok()) return list.error();
  std::vector<Path> children;
  for (const ListedName& name : list.value().names) {
    children.push_back(child_path(path, name_in(list.value(), name)));
  }
  return children;
}

// A failed query counts as neither file nor directory, so a dangling link ends in the same refusal
// as a FIFO.
Status status_by_path(const Path& path) {
  Expected<Status> found = query_status(path);
  return found.ok() ? found.value() : Status{EntryKind::Neither, {}};
}

void write_file(std::string& out, const Path& root, const Path& path) {
  Expected<Path> absolute = resolve_absolute(path);
  if (!absolute.ok()) fail_unresolved(path, absolute.error());  // rule 5
  std::string relative = relative_text(root, path);
  // A path that is valid UTF-8 can be written into the expression as text; for other paths the
  // file's contents are written instead.
  if (is_valid_utf8(absolute.value())) {
    include_file_entry_text(out, {"", relative}, {"", absolute.value()});
  } else {
    inline_file_entry_text(out, {"", relative}, contents_or_fail(path));  // rule 6
  }
}

void write_dir(std::string& out, const Path& root, const Path& path, Ancestors& ancestors,
               const Identity& identity) {
  Expected<std::vector<Path>> children = read_dir(path);
  if (!children.ok()) fail_unlisted(path, children.error());  // rule 2
  // The entry points at the caller's path, which outlives this call: `child` belongs to the
  // listing held in the caller's frame.
  ancestors.push_back({identity, &path});

  open_dir_text(out, relative_text(root, path));
  for (size_t i = 0; i < children.value().size(); ++i) {
    const Path& child = children.value()[i];
    entry_gap_text(out, i == 0);
    Status status = status_by_path(child);
    switch (status.kind) {
      case EntryKind::Directory:
        // Checked before descending, while `ancestors` holds every open directory including this
        // one; otherwise a link to a parent would recurse without end.
        refuse_cycle(child, status.identity, ancestors);  // rule 4
        open_dir_entry_text(out);
        write_dir(out, root, child, ancestors, status.identity);
        close_dir_entry_text(out);
        break;
      case EntryKind::RegularFile:
        write_file(out, root, child);
        break;
      case EntryKind::Neither:
        fail_not_file_or_directory(child);  // rule 3
    }
  }
  close_dir_text(out);
  // Removed once finished, so a sibling link to the same directory is no cycle.
  ancestors.pop_back();
}

}  // namespace

std::string expand_dir(const Path& root, const Path& path) {
  // `write_dir` takes a directory's identity from its caller, so the root's is looked up here
  // before the walk starts.
  Identity identity = root_directory_identity(path);  // rule 1
  Ancestors ancestors;
  std::string out;
  write_dir(out, root, path, ancestors, identity);
  return out;
}

}  // namespace trove::reference
