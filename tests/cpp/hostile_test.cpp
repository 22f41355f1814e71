// Trees a user can make that push the walk to its edges: huge directories,
// paths past the system's length limit, names of every byte, a large inline
// file, entries changing under the walk. Each must end in the exact
// expression or one clear failure, never a crash, a hang or a wrong literal.
// POSIX systems only: Windows has its own edges in windows_test.cpp.
#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/disk.h"
#include "src/embed/walk.h"
#include "src/embed/walk_rules.h"
#include "tests/cpp/fixture.h"
#include "tests/cpp/reference/reference_walk.h"
#include "tests/cpp/rust_literal.h"
#include "tests/cpp/trees.h"

namespace trove {
namespace {

using testing::failure_of;
using testing::TempTree;

// One file expression of an expansion, its literals read back as rustc would.
struct Embedded {
  std::string relative;
  bool inlined = false;
  std::string payload;  // the absolute path, or the inline contents
};

// Every `trove :: File :: new (...)` of the expression `text` in walk order.
std::vector<Embedded> collect_files(std::string_view text) {
  constexpr std::string_view kFile = "trove :: File :: new ( ";
  constexpr std::string_view kInclude = " , include_bytes ! ( ";
  std::vector<Embedded> files;
  for (size_t at = text.find(kFile); at != std::string_view::npos; at = text.find(kFile, at)) {
    at += kFile.size();
    Embedded file;
    file.relative = testing::decode_string_literal(testing::take_literal(text, at)).value();
    if (text.substr(at, kInclude.size()) == kInclude) {
      at += kInclude.size();
      file.payload = testing::decode_string_literal(testing::take_literal(text, at)).value();
    } else {
      file.inlined = true;
      file.payload = testing::decode_byte_string_literal(testing::take_literal(text, at)).value();
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::vector<Embedded> embedded_files(const Path& root) { return collect_files(expand_dir(root)); }

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFrameGrowth = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kFrameGrowth = 16;
#else
constexpr size_t kFrameGrowth = 1;
#endif
#else
constexpr size_t kFrameGrowth = 1;
#endif

// The compiler runs the macro on its main thread, whose stack is 8 MiB; the
// deepest walk that the path limit allows must fit in half of that.
// AddressSanitizer makes every frame several times larger.
constexpr size_t kWalkStack = kFrameGrowth * (4u << 20);

std::string walk_failure(const Path& root) {
  return testing::run_on_stack(kWalkStack, [&] { return failure_of([&] { expand_dir(root); }); });
}

// trove-expand for `root` on a stack of kWalkStack: the whole program the
// macro's code makes, run as a process of its own.
testing::ProgramRun run_tool(const Path& root) {
  std::string limit = "ulimit -s " + std::to_string(kWalkStack >> 10) + " && exec \"$0\" \"$1\"";
  return testing::run_program({"/bin/sh", "-c", limit, TROVE_EXPAND_PATH, root}, 60);
}

// trove-expand, the walk that the macro runs, ends as the reference walk
// does: the same expression or the same failure, and never a signal or a
// hang.
void expect_tool_agrees(const Path& root) {
  std::string walked = testing::run_on_stack(kWalkStack, [&] {
    try {
      return reference::expand_dir(root, root) + "\n";
    } catch (const Failure& failure) {
      return failure.message() + "\n";
    }
  });
  testing::ProgramRun tool = run_tool(root);
  ASSERT_FALSE(tool.hung);
  ASSERT_EQ(tool.signal, 0);
  ASSERT_TRUE(tool.exit_code == 0 || tool.exit_code == 1) << tool.exit_code;
  // Not EXPECT_EQ: a mismatch of a 300 MB expression is no use to print.
  EXPECT_TRUE((tool.exit_code == 0 ? tool.out : tool.err) == walked)
      << "trove-expand differs from the reference walk for " << root
      << "; it said: " << (tool.exit_code == 0 ? tool.out : tool.err).substr(0, 500);
}

void create_empty(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

// Memory, not disk, where the machine has it: making and removing 100,000
// entries on disk takes most of the test's time.
std::string fast_parent() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

TEST(HostileTree, ADirectoryOfAHundredThousandEntries) {
  TempTree t(fast_parent());
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("n" + std::to_string(i));
  for (const std::string& name : names) create_empty(t.path(name));

  std::vector<Embedded> files = embedded_files(t.root());
  std::sort(names.begin(), names.end());  // ASCII names: byte order
  ASSERT_EQ(files.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(files[i].relative, names[i]);
    ASSERT_EQ(files[i].payload, t.path(names[i]));
  }
  expect_tool_agrees(t.root());
}

bool unsigned_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

TEST(HostileTree, NamesOfEveryByteButTheSlash) {
  TempTree t;
  std::vector<std::string> names;
  std::string every;
  for (int b = 1; b <= 0xFF; ++b) {
    if (b == '/') continue;
    every.push_back(static_cast<char>(b));
    if (b != '.') names.emplace_back(1, static_cast<char>(b));
  }
  names.push_back(every);
  for (const std::string& name : names) t.file(name, name);

  // The long name as text: ASCII with its backslash turned into "/", then
  // each of the 128 high bytes, none of which begins a whole sequence here,
  // as one U+FFFD.
  std::string every_text;
  for (int b = 1; b < 0x80; ++b) {
    if (b != '/') every_text.push_back(b == '\\' ? '/' : static_cast<char>(b));
  }
  for (int b = 0x80; b <= 0xFF; ++b) every_text += "\xEF\xBF\xBD";

  std::vector<Embedded> files = embedded_files(t.root());
  std::sort(names.begin(), names.end(), unsigned_less);
  ASSERT_EQ(files.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    auto first = static_cast<unsigned char>(name[0]);
    SCOPED_TRACE("name starting with byte " + std::to_string(first));
    if (name == every) {
      EXPECT_EQ(files[i].relative, every_text);
    } else if (first >= 0x80) {
      EXPECT_EQ(files[i].relative, "\xEF\xBF\xBD");
    } else {
      EXPECT_EQ(files[i].relative, name == "\\" ? "/" : name);
    }
    // A path with a high byte is not text: its contents come inline.
    bool text = name != every && first < 0x80;
    EXPECT_EQ(files[i].inlined, !text);
    EXPECT_EQ(files[i].payload, text ? t.path(name) : name);
  }
  expect_tool_agrees(t.root());
}

// A path of `length` bytes: the tree's root, `depth` directories named with
// `name_length` bytes each, and a file whose name makes up the rest.
struct DeepPath {
  std::string directory;
  std::string file;
};

DeepPath deep_path(const TempTree& t, size_t name_length, int depth, size_t length) {
  DeepPath deep{t.root(), ""};
  std::string name(name_length, 'd');
  for (int level = 0; level < depth; ++level) deep.directory += "/" + name;
  deep.file = deep.directory + "/" + std::string(length - deep.directory.size() - 1, 'f');
  testing::make_deep_tree(t.root(), name, depth, deep.file.substr(deep.directory.size() + 1));
  return deep;
}

TEST(HostileTree, PathsUpToTheLengthLimitWorkAndLongerOnesFailClearly) {
  // PATH_MAX counts the terminating NUL: 4095 bytes is the longest path.
  {
    TempTree t;
    DeepPath deep = deep_path(t, 200, 19, PATH_MAX - 1);
    std::vector<Embedded> files = embedded_files(t.root());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].payload, deep.file);
    EXPECT_EQ(files[0].relative, deep.file.substr(t.root().size() + 1));
    expect_tool_agrees(t.root());
  }
  {
    TempTree t;
    DeepPath deep = deep_path(t, 200, 19, PATH_MAX);
    EXPECT_EQ(failure_of([&] { expand_dir(t.root()); }),
              "\"" + deep.file + "\" is neither a file nor a directory");
    expect_tool_agrees(t.root());
  }
}

TEST(HostileTree, ATreeTooDeepForThePathLimitFailsAtTheFirstPathPastIt) {
  // One-byte names: over two thousand levels of recursion before the limit.
  TempTree t;
  testing::make_deep_tree(t.root(), "a", 2100, "f");
  std::string first_too_long = t.root();
  while (first_too_long.size() < PATH_MAX) first_too_long += "/a";
  EXPECT_EQ(walk_failure(t.root()), "\"" + first_too_long + "\" is neither a file nor a directory");
  expect_tool_agrees(t.root());
}

TEST(HostileTree, RelativeRootsInsideAWorkingDirectoryPastThePathLimit) {
  // The walk's own paths stay short, but a file's absolute path does not:
  // its resolution fails with the system's error, and the walk still stops
  // at the first relative path past the limit.
  TempTree t;
  std::string name(250, 'w');
  testing::make_deep_tree(t.root(), name, 20, "");
  std::string outcome = testing::run_in_child(
      [&] {
        for (int level = 0; level < 20; ++level) {
          if (chdir(level == 0 ? (t.root() + "/" + name).c_str() : name.c_str()) != 0) {
            return std::string("chdir failed");
          }
        }
        testing::make_deep_tree(".", "s", 1, "f");
        testing::make_deep_tree(".", "r", 2100, "");
        return walk_failure("s") + "\n" + walk_failure("r") + "\n" + run_tool("s").err +
               run_tool("r").err;
      },
      /*unprivileged=*/false);
  std::string deep = "r";
  while (deep.size() < PATH_MAX) deep += "/r";
  std::string failures = "failed to resolve \"s/f\": File name too long (os error 36)\n\"" + deep +
                         "\" is neither a file nor a directory\n";
  EXPECT_EQ(outcome, failures + failures);
}

// Fills `size` bytes with a fixed pseudo-random stream, so every escape and
// plain byte occurs, as in a binary file.
std::string pseudo_random_bytes(size_t size) {
  std::string bytes(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(state >> 8 * k);
  }
  return bytes;
}

TEST(HostileTree, AHundredMebibyteFileInlineDenotesExactlyItsBytes) {
  TempTree t;
  t.dir("\xFF");
  std::string contents = pseudo_random_bytes(100u << 20);
  t.file("\xFF/big", contents);
  std::vector<Embedded> files = embedded_files(t.root());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].inlined);
  EXPECT_TRUE(files[0].payload == contents);  // not EXPECT_EQ: no 100 MiB diff on failure
  expect_tool_agrees(t.root());
}

TEST(HostileTree, InlineFilesPastTheLimitFailBeforeTheyAreRead) {
  // Sparse: no disk space and nothing to read, only the size.
  TempTree t;
  t.dir("\xFF");
  std::string big = t.path("\xFF/big");
  create_empty(big);
  constexpr off_t kLimit = 768 << 20;
  ASSERT_EQ(truncate(big.c_str(), kLimit + 1), 0);
  EXPECT_EQ(failure_of([&] { expand_dir(t.root()); }),
            "Unable to read \"" + t.root() + "/\xEF\xBF\xBD/big\": file too large to embed " +
                "inline (805306369 bytes, the limit is 805306368)");
  expect_tool_agrees(t.root());
}

TEST(HostileTree, ReadingWhatIsNoLongerARegularFileNeitherBlocksNorReads) {
  // A fifo or a device put where a regular file was listed: opening a fifo
  // for reading would wait for a writer forever, and /dev/zero never ends.
  TempTree t;
  t.fifo("pipe");
  t.link("zero", "/dev/zero");
  std::string outcome = testing::run_in_child(
      [&] {
        alarm(20);
        return failure_of([&] { contents_or_fail(t.path("pipe")); }) + "\n" +
               failure_of([&] { contents_or_fail(t.path("zero")); });
      },
      /*unprivileged=*/false);
  EXPECT_EQ(outcome, "Unable to read \"" + t.path("pipe") + "\": not a regular file\n" +
                         "Unable to read \"" + t.path("zero") + "\": not a regular file");
}

TEST(HostileTree, UnreadableFilesFailOnlyWhenInlined) {
  TempTree t;
  testing::make_unreadable_file(t, "text");
  testing::make_unreadable_file(t, "\xFF");
  std::string outcome = testing::run_unprivileged([&] {
    std::string included = failure_of([&] { expand_dir(t.path("text")); });
    return included + "\n" + failure_of([&] { expand_dir(t.path("\xFF")); });
  });
  EXPECT_EQ(outcome, "no failure\nUnable to read \"" + t.root() +
                         "/\xEF\xBF\xBD/f\": Permission denied (os error 13)");
}

// True when `text` is one expression whose delimiters balance and whose
// every literal reads back: what a run that succeeded must print.
bool is_well_formed_expression(const std::string& text) {
  std::string open;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || (c == 'b' && i + 1 < text.size() && text[i + 1] == '"')) {
      size_t end = text.find('"', i + (c == 'b' ? 2 : 1));
      while (end != std::string::npos) {
        size_t backslashes = 0;
        while (text[end - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) break;
        end = text.find('"', end + 1);
      }
      if (end == std::string::npos) return false;
      std::string literal = text.substr(i, end + 1 - i);
      bool reads = c == 'b' ? testing::decode_byte_string_literal(literal).has_value()
                            : testing::decode_string_literal(literal).has_value();
      if (!reads) return false;
      i = end;
    } else if (c == '(' || c == '[' || c == '{') {
      open.push_back(c);
    } else if (c == ')' || c == ']' || c == '}') {
      char want = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (open.empty() || open.back() != want) return false;
      open.pop_back();
    }
  }
  return open.empty() && text.rfind("trove :: Dir :: new ( \"\" , { ", 0) == 0 && text.size() > 1 &&
         text.back() == '\n';
}

// The failures a walk whose entry is being replaced may meet.
bool is_walk_failure(const std::string& message) {
  const char* shapes[] = {"\" is neither a file nor a directory\n",
                          "\" is not a directory\n",
                          "Unable to read the entries in \"",
                          "failed to resolve \"",
                          "Unable to read \"",
                          "\", a directory that contains it\n"};
  if (message.empty() || message.find('\n') != message.size() - 1) return false;
  return std::any_of(std::begin(shapes), std::end(shapes),
                     [&](const char* shape) { return message.find(shape) != std::string::npos; });
}

// Keeps replacing `x` in `dir` by a file, a directory, a fifo, links to a
// file, to nothing, to a device and to its own parent, or removing it, until
// told to stop.
void keep_replacing(const std::string& dir, const std::atomic<bool>& stop) {
  std::string x = dir + "/x";
  std::string spare = dir + "/.spare";
  auto clear = [&] {
    if (unlink(x.c_str()) != 0) {
      unlink((x + "/inner").c_str());
      rmdir(x.c_str());
    }
  };
  for (unsigned round = 0; !stop; ++round) {
    clear();
    switch (round % 8) {
      case 0:
        close(open(spare.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        rename(spare.c_str(), x.c_str());
        break;
      case 1:
        mkdir(x.c_str(), 0755);
        close(open((x + "/inner").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        break;
      case 2:
        symlink("a", x.c_str());
        break;
      case 3:
        symlink("missing", x.c_str());
        break;
      case 4:
        mkfifo(x.c_str(), 0644);
        break;
      case 5:
        symlink("/dev/zero", x.c_str());
        break;
      case 6:
        symlink("..", x.c_str());
        break;
      default:
        break;
    }
  }
  clear();
}

TEST(HostileTree, EntriesReplacedDuringTheWalkGiveAnExpressionOrAFailure) {
  // Both forms: `text` is walked with include forms; `through` is a link to
  // a directory whose name is not text, so its files are read and inlined.
  TempTree t;
  for (const char* dir : {"text", "\xFF"}) {
    t.dir(dir);
    t.file(std::string(dir) + "/a", "a");
    t.file(std::string(dir) + "/z", "z");
  }
  t.link("through", "\xFF");
  for (const char* root : {"text", "through"}) {
    SCOPED_TRACE(root);
    std::atomic<bool> stop = false;
    std::thread racer(keep_replacing, t.path(root), std::cref(stop));
    int succeeded = 0;
    for (int run = 0; run < 150; ++run) {
      testing::ProgramRun r = testing::run_program({TROVE_EXPAND_PATH, t.path(root)}, 20);
      ASSERT_FALSE(r.hung) << "run " << run;
      ASSERT_EQ(r.signal, 0) << "run " << run;
      if (r.exit_code == 0) {
        ++succeeded;
        ASSERT_TRUE(is_well_formed_expression(r.out)) << r.out;
        ASSERT_EQ(r.err, "");
      } else {
        ASSERT_EQ(r.exit_code, 1) << r.err;
        ASSERT_TRUE(is_walk_failure(r.err)) << r.err;
        ASSERT_EQ(r.out, "");
      }
    }
    stop = true;
    racer.join();
    RecordProperty(std::string("succeeded_") + root, succeeded);
  }
}

}  // namespace
}  // namespace trove

#endif  // !_WIN32
