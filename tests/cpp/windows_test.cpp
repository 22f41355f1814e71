// What only Windows has: names that are UTF-16, paths past the limit of 260
// units, the system's own error descriptions, environment names without
// case, and output written as bytes.
#if defined(_WIN32)

#include <gtest/gtest.h>

#include <string>

#include "src/base/failure.h"
#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#include "src/embed/disk.h"
#include "src/embed/walk.h"
#include "src/embed/walk_rules.h"
#include "src/front/template.h"
#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using testing::escaped_backslashes;
using testing::failure_of;
using testing::TempTree;

std::string file_entry(const std::string& relative, const std::string& bytes) {
  return "trove :: DirEntry :: File ( trove :: File :: new ( \"" + relative + "\" , " + bytes +
         " ) )";
}

std::string include(const std::string& absolute) {
  return "include_bytes ! ( \"" + escaped_backslashes(absolute) + "\" )";
}

std::string dir_of_one(const std::string& entry) {
  return "trove :: Dir :: new ( \"\" , { const ENTRIES : & 'static [ trove :: DirEntry < "
         "'static > ] = & [ " +
         entry + " ] ; ENTRIES } )";
}

bool exists(const std::string& path) {
  std::optional<std::u16string> units = utf16_from_wtf8(path);
  return units &&
         GetFileAttributesW(std::wstring(as_wide(*units)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Windows, NonAsciiNamesAreExactAndIncluded) {
  // The ANSI calls would give these in the local code page, or as "?".
  for (const std::string name :
       {"caf\xc3\xa9.txt", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xf0\x9f\x98\x80"}) {
    TempTree t;
    t.file(name, "x");
    EXPECT_EQ(expand_dir(t.root()), dir_of_one(file_entry(name, include(t.absolute(name)))));
    EXPECT_TRUE(exists(t.absolute(name)));
  }
}

TEST(Windows, ANameThatIsNotValidUtf16IsInline) {
  TempTree t;
  const std::u16string name = u"x\xD800y";
  const std::wstring where = L"\\\\?\\" + std::wstring(as_wide(*utf16_from_wtf8(t.absolute("")))) +
                             L"\\" + std::wstring(as_wide(name));
  HANDLE file = CreateFileW(where.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "this file system holds no name that is not valid UTF-16 (wine's cannot: "
                    "error "
                 << GetLastError() << ")";
  }
  DWORD written = 0;
  WriteFile(file, "ab", 2, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(expand_dir(t.root()),
            dir_of_one(file_entry("x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy", "b\"ab\"")));
}

TEST(Windows, PathsPastTheLimitOf260Work) {
  TempTree t;
  const std::string name(100, 'd');
  testing::make_deep_tree(t.root(), name, 3, "f");
  const std::string relative = name + "/" + name + "/" + name + "/f";
  ASSERT_GT(t.path(relative).size(), 300u);
  std::string expansion = expand_dir(t.root());
  // Past MAX_PATH the absolute path keeps its verbatim form.
  const std::string absolute = "\\\\?\\" + t.absolute(relative);
  EXPECT_NE(expansion.find(file_entry(relative, include(absolute))), std::string::npos)
      << expansion;
  EXPECT_TRUE(exists(absolute));
  // A root past the limit, and the same tree through it.
  const std::string deep = t.path(name + "/" + name + "/" + name);
  EXPECT_EQ(expand_dir(deep), dir_of_one(file_entry("f", include(absolute))));
  // A root in the verbatim form, whose entries the walk joins with "/".
  const std::string verbatim_root = "\\\\?\\" + t.absolute(name + "/" + name + "/" + name);
  EXPECT_EQ(expand_dir(verbatim_root), dir_of_one(file_entry("f", include(absolute))));
  EXPECT_EQ(expand_dir(verbatim_root + "\\"), dir_of_one(file_entry("f", include(absolute))));
}

TEST(Windows, ErrorsCarryTheSystemsDescriptionAndCode) {
  const std::string not_found = testing::under_wine()
                                    ? "File not found. (os error 2)"
                                    : "The system cannot find the file specified. (os error 2)";
  EXPECT_EQ(os_error_display(ERROR_FILE_NOT_FOUND), not_found);
  TempTree t;
  t.dir("dir");
  EXPECT_EQ(failure_of([&] { contents_or_fail(t.path("missing")); }),
            "Unable to read \"" + t.path("missing") + "\": " + not_found);
  const std::string denied =
      testing::under_wine() ? "Access denied. (os error 5)" : "Access is denied. (os error 5)";
  EXPECT_EQ(failure_of([&] { contents_or_fail(t.path("dir")); }),
            "Unable to read \"" + t.path("dir") + "\": " + denied);
  // The missing root's own message is the same as on every system.
  EXPECT_EQ(failure_of([&] { root_directory_identity(t.path("missing")); }),
            "\"" + t.path("missing") + "\" is not a directory");
  Expected<Path> unresolved = resolve_absolute(t.path("missing"));
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error().display(), not_found);
}

TEST(Windows, EnvironmentNamesAreMatchedWithoutCase) {
  testing::set_env("TROVE_TEST_Case", "v\xc3\xa9");
  EXPECT_EQ(get_env("trove_test_case"), std::optional<std::string>("v\xc3\xa9"));
  EXPECT_EQ(get_env("TROVE_TEST_CASE"), std::optional<std::string>("v\xc3\xa9"));
  testing::unset_env("TROVE_TEST_CASE");
  EXPECT_EQ(get_env("TROVE_TEST_Case"), std::nullopt);
  // Set, but not valid UTF-16: missing, as a value that is not UTF-8 is on
  // POSIX systems.
  testing::set_env("TROVE_TEST_UNPAIRED", "a\xed\xa0\x80");
  wchar_t raw[8];
  EXPECT_EQ(GetEnvironmentVariableW(L"TROVE_TEST_UNPAIRED", raw, 8), 2u);
  EXPECT_EQ(get_env("TROVE_TEST_UNPAIRED"), std::nullopt);
}

TEST(Windows, TroveExpandWritesBytesWithoutCarriageReturns) {
  TempTree t;
  t.dir("tree");
  t.dir("tree/sub");
  t.file("tree/sub/a", "x");
  testing::set_env("TROVE_TEST_ROOT", t.root());
  const std::string deps = t.path("deps.txt");
  testing::ProgramRun run =
      testing::run_program({TROVE_EXPAND_PATH, "--deps", deps, "$TROVE_TEST_ROOT/tree"}, 60);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "} )\n");
  EXPECT_NE(run.out.find(include(t.absolute("tree/sub/a"))), std::string::npos) << run.out;

  HANDLE file =
      CreateFileA(deps.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4096];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(buffer, got), "dir " + t.absolute("tree") + "\ndir " +
                                          t.absolute("tree/sub") + "\nenv TROVE_TEST_ROOT\n");

  // A failure's message, on standard error, has no CR either.
  run = testing::run_program({TROVE_EXPAND_PATH, t.path("none")}, 60);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "\"" + t.path("none") + "\" is not a directory\n");
}

TEST(Windows, ListingAFileIsAnErrorValueWithTheSystemsText) {
  TempTree t;
  t.file("file");
  Expected<Listing> listing = list_entries(t.path("file"), nullptr);
  ASSERT_FALSE(listing.ok());
  // Windows' own code for this case is not pinned here: no Windows runs the
  // tests. Under wine it is ERROR_INVALID_NAME.
  const std::string text = listing.error().display();
  if (testing::under_wine()) {
    EXPECT_EQ(text, "Invalid name. (os error 123)");
  } else {
    EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace trove

#endif  // _WIN32
