// Listing and reading: byte order of names, child paths as written, and the
// errors of each operation as the walk words them.
#include "src/embed/disk.h"

#include <gtest/gtest.h>

#include "src/embed/walk_rules.h"
#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using testing::failure_of;
using testing::TempTree;

// The names of the directory `path` in listing order, or the error.
std::vector<std::string> listed(const Path& path) {
  Expected<Listing> listing = list_entries(path, nullptr);
  if (!listing.ok()) return {listing.error().display()};
  std::vector<std::string> names;
  for (const ListedEntry& entry : listing.value().entries) names.emplace_back(entry.name);
  return names;
}

#if defined(_WIN32)
TEST(ListEntries, ListsEveryNameInUnsignedByteOrder) {
  // Windows matches names without regard to case, so no two differ in case
  // alone; every name is UTF-8, ordered by its bytes.
  TempTree t;
  for (const char* name : {"b", "a.txt", "_x", "Z", "\xc3\xa9", "\xf0\x9f\x98\x80", "\xef\xbd\x81",
                           "ab", "10", "9", ".hidden"}) {
    t.file(name);
  }
  EXPECT_EQ(listed(t.root()),
            (std::vector<std::string>{".hidden", "10", "9", "Z", "_x", "a.txt", "ab", "b",
                                      "\xc3\xa9", "\xef\xbd\x81", "\xf0\x9f\x98\x80"}));
#else
TEST(ListEntries, ListsEveryNameInUnsignedByteOrder) {
  TempTree t;
  for (const char* name :
       {"b", "a.txt", "_x", "Z", "\xc3\xa9", "B", "ab", "a", "10", "9", ".hidden", "\xff"}) {
    t.file(name);
  }
  t.link("dangling", "nowhere");
  t.fifo("pipe");
  EXPECT_EQ(listed(t.root()),
            (std::vector<std::string>{".hidden", "10", "9", "B", "Z", "_x", "a", "a.txt", "ab", "b",
                                      "dangling", "pipe", "\xc3\xa9", "\xff"}));
#endif
  t.dir("empty");
  EXPECT_TRUE(listed(t.path("empty")).empty());
}

TEST(ChildPath, KeepsTheDirectoryAsWritten) {
  EXPECT_EQ(child_path("assets", "x"), "assets/x");
  EXPECT_EQ(child_path("assets/", "x"), "assets/x");
  EXPECT_EQ(child_path("assets/.", "x"), "assets/./x");
  EXPECT_EQ(child_path("/", "x"), "/x");
  EXPECT_EQ(child_path("", "x"), "/x");
}

TEST(RootDirectoryIdentity, NotADirectoryFailsTheRunNamingThePathAsGiven) {
  TempTree t;
  t.file("file");
  t.link("dangling", "nowhere");
  for (const std::string& path :
       {t.path("file"), t.path("missing"), t.path("dangling"), std::string(""),
        t.path("file") + "/x", std::string("nul\0byte", 8), t.path("missing/x")}) {
    EXPECT_EQ(failure_of([&] { root_directory_identity(path); }),
              "\"" + display(path) + "\" is not a directory");
  }
}

#if defined(_WIN32)
constexpr size_t kLongest = 32767;
constexpr const char* kUnit = " UTF-16 code units";
#else
constexpr size_t kLongest = 4095;
constexpr const char* kUnit = " bytes";
#endif

TEST(RootDirectoryIdentity, ARootTooLongForTheSystemIsQuotedOnlyInPart) {
  // A template can resolve to megabytes; the compiler cannot hold a message
  // that quotes them all. 4095 bytes is the longest path POSIX systems take,
  // 32767 UTF-16 units the longest that Windows takes.
  for (size_t length : {kLongest, kLongest + 1, size_t{60} << 20}) {
    const std::string root = "/" + std::string(length - 1, 'x');
    const std::string message = failure_of([&] { root_directory_identity(root); });
    if (length <= kLongest) {
      EXPECT_EQ(message, "\"" + root + "\" is not a directory");
    } else {
      EXPECT_EQ(message, "\"/" + std::string(255, 'x') + "...\" is not a directory: its path is " +
                             std::to_string(length) + kUnit +
                             " long, and the system takes at most " + std::to_string(kLongest));
    }
  }
#if defined(_WIN32)
  // Counted in UTF-16 units: each "é" is two bytes and one unit.
  std::string accents;
  for (size_t i = 0; i < kLongest; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(failure_of([&] { root_directory_identity(accents); }),
            "\"" + accents + "\" is not a directory");
  EXPECT_NE(failure_of([&] {
              root_directory_identity(accents + "\xc3\xa9");
            }).find("its path is 32768 UTF-16 code units long"),
            std::string::npos);
#endif
  // Cut where a character begins, never inside one.
  const std::string root = "/" + std::string(254, 'x') + "\xc3\xa9" + std::string(kLongest, 'y');
  EXPECT_EQ(failure_of([&] { root_directory_identity(root); }).substr(0, 260),
            "\"/" + std::string(254, 'x') + "...\"");
}

#if !defined(_WIN32)
TEST(ListEntries, AnUnreadableDirectoryIsAnErrorValue) {
  TempTree t;
  t.dir("locked");
  t.chmod("locked", 0311);
  std::string seen = testing::run_unprivileged([&] { return listed(t.path("locked")).at(0); });
  EXPECT_EQ(seen, "Permission denied (os error 13)");
}
#endif

TEST(ReadFile, ReturnsEveryByteUnchanged) {
  TempTree t;
  const std::string bytes(
      "\0\r\n\xff\xfe"
      "abc\0",
      9);
  t.file("data", bytes);
  t.file("empty");
  EXPECT_EQ(read_file(t.path("data")).value(), bytes);
  EXPECT_EQ(read_file(t.path("empty")).value(), "");
  std::string big(300000, 'q');
  big[123456] = '\0';
  t.file("big", big);
  EXPECT_EQ(read_file(t.path("big")).value(), big);
}

#if !defined(_WIN32)
TEST(ReadFile, FailuresNameThePathAndTheSystemError) {
  TempTree t;
  t.dir("dir");
  EXPECT_EQ(failure_of([&] { contents_or_fail(t.path("missing")); }),
            "Unable to read \"" + t.path("missing") + "\": No such file or directory (os error 2)");
  EXPECT_EQ(failure_of([&] { contents_or_fail(t.path("dir")); }),
            "Unable to read \"" + t.path("dir") + "\": Is a directory (os error 21)");
  t.file("secret", "x");
  t.chmod("secret", 0200);
  EXPECT_EQ(testing::run_unprivileged(
                [&] { return failure_of([&] { contents_or_fail(t.path("secret")); }); }),
            "Unable to read \"" + t.path("secret") + "\": Permission denied (os error 13)");
}

TEST(OsErrors, DisplayAsTheSystemDescribesThem) {
  EXPECT_EQ(os_error_display(2), "No such file or directory (os error 2)");
  EXPECT_EQ(Error::os(13).display(), "Permission denied (os error 13)");
  EXPECT_EQ(Error::out_of_memory().display(), "out of memory");
}
#endif

}  // namespace
}  // namespace trove
