// Listing and reading: byte order of names, child paths as written, and the
// errors of each operation.
#include "src/embed/disk.h"

#include <gtest/gtest.h>

#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using testing::failure_of;
using testing::TempTree;

std::vector<std::string> listed(const Path& path) {
  Result<std::vector<Path>> children = read_dir(path);
  if (!children.ok()) return {children.error().display()};
  return children.value();
}

TEST(ReadDir, ListsEveryNameInUnsignedByteOrder) {
  TempTree t;
  for (const char* name :
       {"b", "a.txt", "_x", "Z", "\xc3\xa9", "B", "ab", "a", "10", "9", ".hidden", "\xff"}) {
    t.file(name);
  }
  t.link("dangling", "nowhere");
  t.fifo("pipe");
  std::vector<std::string> names;
  for (const Path& child : listed(t.root())) names.push_back(child.substr(t.root().size() + 1));
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "10", "9", "B", "Z", "_x", "a", "a.txt",
                                             "ab", "b", "dangling", "pipe", "\xc3\xa9", "\xff"}));
}

TEST(ReadDir, ChildPathsKeepTheDirectoryAsWritten) {
  TempTree t;
  t.dir("assets");
  t.file("assets/x");
  EXPECT_EQ(listed(t.path("assets")), std::vector<std::string>{t.path("assets/x")});
  EXPECT_EQ(listed(t.path("assets") + "/"), std::vector<std::string>{t.path("assets/x")});
  EXPECT_EQ(listed(t.path("assets") + "/."), std::vector<std::string>{t.path("assets/./x")});
  t.dir("empty");
  EXPECT_TRUE(listed(t.path("empty")).empty());
}

TEST(ReadDir, NotADirectoryFailsTheRunNamingThePathAsGiven) {
  TempTree t;
  t.file("file");
  t.link("dangling", "nowhere");
  for (const std::string& path :
       {t.path("file"), t.path("missing"), t.path("dangling"), std::string(""),
        t.path("file") + "/x", std::string("nul\0byte", 8)}) {
    EXPECT_EQ(failure_of([&] { read_dir(path); }), "\"" + display(path) + "\" is not a directory");
  }
}

TEST(ReadDir, AnUnreadableDirectoryIsAnErrorValue) {
  TempTree t;
  t.dir("locked");
  t.chmod("locked", 0311);
  std::string seen = testing::run_unprivileged([&] {
    Result<std::vector<Path>> children = read_dir(t.path("locked"));
    return children.ok() ? std::string("listed") : children.error().display();
  });
  EXPECT_EQ(seen, "Permission denied (os error 13)");
}

TEST(ReadFile, ReturnsEveryByteUnchanged) {
  TempTree t;
  const std::string bytes(
      "\0\r\n\xff\xfe"
      "abc\0",
      9);
  t.file("data", bytes);
  t.file("empty");
  EXPECT_EQ(read_file(t.path("data")), bytes);
  EXPECT_EQ(read_file(t.path("empty")), "");
  std::string big(300000, 'q');
  big[123456] = '\0';
  t.file("big", big);
  EXPECT_EQ(read_file(t.path("big")), big);
}

TEST(ReadFile, FailuresNameThePathAndTheSystemError) {
  TempTree t;
  t.dir("dir");
  EXPECT_EQ(failure_of([&] { read_file(t.path("missing")); }),
            "Unable to read \"" + t.path("missing") + "\": No such file or directory (os error 2)");
  EXPECT_EQ(failure_of([&] { read_file(t.path("dir")); }),
            "Unable to read \"" + t.path("dir") + "\": Is a directory (os error 21)");
  t.file("secret", "x");
  t.chmod("secret", 0200);
  EXPECT_EQ(
      testing::run_unprivileged([&] { return failure_of([&] { read_file(t.path("secret")); }); }),
      "Unable to read \"" + t.path("secret") + "\": Permission denied (os error 13)");
}

TEST(OsErrors, DisplayAsTheSystemDescribesThem) {
  EXPECT_EQ(os_error_display(2), "No such file or directory (os error 2)");
  EXPECT_EQ(BoxedError::os(13).display(), "Permission denied (os error 13)");
  EXPECT_EQ(BoxedError::out_of_memory().display(), "out of memory");
}

}  // namespace
}  // namespace trove
