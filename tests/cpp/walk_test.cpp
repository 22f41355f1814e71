// The walk over fixture trees: the exact expression, and the first failure
// in walk order.
#include "src/embed/walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "tests/cpp/fixture.h"
#include "tests/cpp/trees.h"

namespace trove {
namespace {

using testing::failure_of;
using testing::TempTree;

// The expected texts, written out independently of the emitter.
std::string dir(const std::string& rel, std::initializer_list<std::string> entries) {
  std::string list;
  // An empty `list` marks the first entry, which gets no comma before it.
  for (const std::string& entry : entries) list += (list.empty() ? "" : " , ") + entry;
  // With no entries the brackets hold a single space, `[ ]`, so the space before the closing
  // bracket is added only when something was listed.
  return "trove :: Dir :: new ( \"" + rel +
         "\" , { const ENTRIES : & 'static [ trove :: DirEntry < 'static > ] = & [ " + list +
         (list.empty() ? "" : " ") + "] ; ENTRIES } )";
}
std::string dir_entry(const std::string& rel, std::initializer_list<std::string> entries) {
  return "trove :: DirEntry :: Dir ( " + dir(rel, entries) + " )";
}
std::string file_entry(const std::string& rel, const std::string& bytes) {
  return "trove :: DirEntry :: File ( trove :: File :: new ( \"" + rel + "\" , " + bytes + " ) )";
}
std::string include(const std::string& literal_text) {
  return "include_bytes ! ( \"" + literal_text + "\" )";
}
// The include form of a temporary tree's absolute path.
std::string include_path(const std::string& absolute) {
  return include(testing::escaped_backslashes(absolute));
}

std::string expand(const std::string& root) { return expand_dir(root); }

TEST(ExpandDir, WorkedExample) {
  TempTree t;
  testing::make_worked_example(t, "");
  // Written out in full rather than built with the helpers above, so a mistake they share with the
  // emitter would still show here. `ROOT` marks where the temporary directory goes, as its path is
  // known only at run time.
  std::string golden =
      "trove :: Dir :: new ( \"\" , { const ENTRIES : & 'static [ trove :: DirEntry < 'static > "
      "] = & [ trove :: DirEntry :: File ( trove :: File :: new ( \"a.txt\" , include_bytes ! ( "
      "\"ROOT/a.txt\" ) ) ) , trove :: DirEntry :: Dir ( trove :: Dir :: new ( \"sub\" , { const "
      "ENTRIES : & 'static [ trove :: DirEntry < 'static > ] = & [ trove :: DirEntry :: File ( "
      "trove :: File :: new ( \"sub/b.bin\" , include_bytes ! ( \"ROOT/sub/b.bin\" ) ) ) ] ; "
      "ENTRIES } ) ) ] ; ENTRIES } )";
  for (const std::string name : {"a.txt", "sub/b.bin"}) {
    const std::string placeholder = "include_bytes ! ( \"ROOT/" + name + "\" )";
    // The whole include form is replaced, not just `ROOT`, so that the path gets the escaping of
    // include_path.
    golden.replace(golden.find(placeholder), placeholder.size(), include_path(t.absolute(name)));
  }
  EXPECT_EQ(expand(t.root()), golden);
}

TEST(ExpandDir, EmptyRootsAndDirectoriesGiveEmptyEntrySlices) {
  TempTree t;
  EXPECT_EQ(expand(t.root()), dir("", {}));
  // Looks for the empty slice as literal text, independently of what `dir` builds.
  EXPECT_NE(expand(t.root()).find("= & [ ] ; ENTRIES"), std::string::npos);
  t.dir("a");
  t.dir("b");
  EXPECT_EQ(expand(t.root()), dir("", {dir_entry("a", {}), dir_entry("b", {})}));
}

TEST(ExpandDir, OrderIsByNameBytesWithDirectoriesAndFilesInterleaved) {
  TempTree t;
  t.file("b");
  t.dir("a");
  t.file("a/z");
  t.dir("a/y");
  t.file("C");
  // Byte order puts `C` (0x43) before `a` (0x61), and the directory `a` falls between two files.
  // Inside it the directory `y` precedes the file `z`. The entries are created in another order,
  // so creation order would not pass.
  EXPECT_EQ(expand(t.root()),
            dir("", {file_entry("C", include_path(t.absolute("C"))),
                     dir_entry("a", {dir_entry("a/y", {}),
                                     file_entry("a/z", include_path(t.absolute("a/z")))}),
                     file_entry("b", include_path(t.absolute("b")))}));
}

TEST(ExpandDir, LinksAreFollowedUnderTheirOwnNames) {
  TempTree t;
  testing::make_link_tree(t, "");
  // Both links lead to this one file: the include path is that of the target, while the relative
  // text keeps the link's name.
  const std::string target = t.absolute("real/f");
  EXPECT_EQ(expand(t.path("tree")),
            dir("", {dir_entry("to_dir", {file_entry("to_dir/f", include_path(target))}),
                     file_entry("to_file", include_path(target))}));

  // A root that is itself a link walks the same tree with the same relative texts,
  // and its children's paths run through the link.
  t.link("root_link", "tree");
  EXPECT_EQ(expand(t.path("root_link")), expand(t.path("tree")));
  // A trailing slash on the root must change nothing.
  EXPECT_EQ(expand(t.path("root_link") + "/"), expand(t.path("tree")));
}

#if !defined(_WIN32)
// Names that Windows does not allow.
TEST(ExpandDir, NamesAreEscapedInRelativeTextsAndIncludePaths) {
  TempTree t;
  t.file("q\"uote");
  t.file("line\nfeed");
  t.file("back\\slash");
  t.file("e\xcc\x81");
  t.file("bad\xff");
  std::string r = t.root();
  EXPECT_EQ(expand(r), dir("", {file_entry("back/slash", include(r + "/back\\\\slash")),
                                file_entry("bad\xef\xbf\xbd", "b\"\""),
                                file_entry("e\\u{301}", include(r + "/e\\u{301}")),
                                file_entry("line\\nfeed", include(r + "/line\\nfeed")),
                                file_entry("q\\\"uote", include(r + "/q\\\"uote"))}));
}

TEST(ExpandDir, FilesWhoseAbsolutePathIsNotTextAreInlined) {
  TempTree t;
  t.dir("odd\xfe");
  // The length is given because the contents begin with a NUL. The literal is split after `\0`
  // because C++ would otherwise read `\01` as a single octal escape.
  t.file("odd\xfe/data", std::string("\0"
                                     "1\"'\\\n\x7f\xff",
                                     8));
  t.dir("tree");
  // The link's own path is valid text, but its target's is not, and it is the target that decides:
  // the contents are inlined under the link's name.
  t.link("tree/via_link", "../odd\xfe/data");
  EXPECT_EQ(expand(t.path("tree")),
            dir("", {file_entry("via_link", "b\"\\01\\\"'\\\\\\n\\x7f\\xff\"")}));
}

TEST(ExpandDir, ContentsOfIncludedFilesAreNeverOpened) {
  TempTree t;
  t.file("secret", "x");
  t.chmod("secret", 0);
  // Mode 0 does not stop a superuser, so the walk runs without privileges, where an attempt to
  // open the file would fail.
  std::string seen = testing::run_unprivileged([&] { return expand(t.root()); });
  EXPECT_EQ(seen, dir("", {file_entry("secret", include(t.path("secret")))}));
}

#endif  // !_WIN32

TEST(ExpandDir, EntriesThatAreNeitherFileNorDirectoryFail) {
  TempTree t;
  for (const testing::NeitherCase& c : testing::neither_cases()) {
    // A directory for each kind, so that every walk meets exactly one bad entry and no failure
    // hides another.
    t.dir(c.name);
    c.make(t, std::string(c.name) + "/x");
    EXPECT_EQ(failure_of([&] { expand(t.path(c.name)); }),
              "\"" + t.path(c.name) + "/x\" is neither a file nor a directory");
  }
}

TEST(ExpandDir, RootsThatAreNotDirectoriesFailBeforeAnythingElse) {
  TempTree t;
  t.file("file");
  EXPECT_EQ(failure_of([&] { expand(t.path("file")); }),
            "\"" + t.path("file") + "\" is not a directory");
  // A root that does not exist gets the same message as one that is a file.
  EXPECT_EQ(failure_of([&] { expand(t.path("none")); }),
            "\"" + t.path("none") + "\" is not a directory");
}

#if !defined(_WIN32)
TEST(ExpandDir, TheFirstFailureInWalkOrderIsReported) {
  TempTree t;
  t.dir("a");
  t.file("a/inner");
  t.chmod("a", 0300);  // searchable, not listable
  // This dangling link would fail as well, but `b` comes after `a` in the walk, so its error must
  // not be the one seen.
  t.link("b", "nowhere");
  std::string seen =
      testing::run_unprivileged([&] { return failure_of([&] { expand(t.root()); }); });
  EXPECT_EQ(seen, "Unable to read the entries in \"" + t.path("a") +
                      "\": Permission denied (os error 13)");
}

#endif  // !_WIN32

TEST(ExpandDir, LinksBackToAnAncestorFailAtOnce) {
  TempTree t;
  t.dir("tree");
  t.dir("tree/sub");
  t.link("tree/sub/up", "..");
  // `self` sorts before `up`, so it is the one reported although `up` was made first.
  t.link("tree/sub/self", ".");
  EXPECT_EQ(failure_of([&] { expand(t.path("tree")); }),
            "\"" + t.path("tree/sub/self") + "\" leads back to \"" + t.path("tree/sub") +
                "\", a directory that contains it");
  t.dir("other");
  // Seen from inside `other`, the target `../other` is `other` itself, so the link leads back to
  // the root of the walk and not just to a directory below it.
  t.link("other/root", "../other");
  EXPECT_EQ(failure_of([&] { expand(t.path("other")); }),
            "\"" + t.path("other/root") + "\" leads back to \"" + t.path("other") +
                "\", a directory that contains it");
}

TEST(ExpandDir, TheSameDirectoryReachedTwiceWithoutACycleIsEmbeddedTwice) {
  TempTree t;
  testing::make_shared_twice(t, "");
  // One include path serves all three copies, as both links resolve to `shared/f`; only the
  // relative texts differ.
  const std::string f = include_path(t.absolute("shared/f"));
  EXPECT_EQ(expand(t.root()), dir("", {dir_entry("one", {file_entry("one/f", f)}),
                                       dir_entry("shared", {file_entry("shared/f", f)}),
                                       dir_entry("two", {file_entry("two/f", f)})}));
}

#if !defined(_WIN32)
TEST(ExpandFile, UnresolvableFilesFailWithThePathAsListed) {
  // From a working directory deeper than the system's path limit, "./f" can be
  // queried but not made absolute.
  TempTree t;
  std::string seen = testing::run_in_child(
      [&] {
        // The working directory belongs to the whole process, so the change is made in a child and
        // the other tests keep theirs. Each setup step that fails returns its own word, which the
        // comparison at the end then shows.
        if (chdir(t.root().c_str()) != 0) return std::string("chdir");
        const std::string level(200, 'd');
        // Twenty-five levels of 200 characters and a slash come to 5025 bytes, past Linux's limit
        // of 4096. Each level is made and entered by its short relative name, so no single call is
        // given a path that is too long.
        for (int i = 0; i < 25; ++i) {
          if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0)
            return std::string("deep");
        }
        std::FILE* f = std::fopen("f", "w");
        if (f == nullptr) return std::string("fopen");
        std::fclose(f);
        // The root is `.`, so the file is listed as `./f`, and the message must show that form
        // since no absolute one could be had.
        return failure_of([] { expand("."); });
      },
      /*unprivileged=*/false);
  EXPECT_EQ(seen, "failed to resolve \"./f\": File name too long (os error 36)");
}
#endif  // !_WIN32

}  // namespace
}  // namespace trove
