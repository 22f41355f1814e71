// The walk against the plain reference walk: on every kind of tree both give
// the same text, or fail with the same message. The trees aim at each
// shortcut the walk takes: queries relative to a directory's descriptor,
// entry types taken from the listing, absolute paths derived from a
// directory's, relative texts built name by name, and one descriptor at a
// time.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <functional>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/mounts.h"
#include "src/embed/walk.h"
#include "tests/cpp/fixture.h"
#include "tests/cpp/reference/reference_walk.h"
#include "tests/cpp/skip.h"
#include "tests/cpp/trees.h"

namespace trove {
namespace {

using testing::TempTree;

// What `walk` gives: its text, or "failure: " and the message.
std::string outcome(const std::function<std::string()>& walk) {
  try {
    return walk();
  } catch (const Failure& failure) {
    return "failure: " + failure.message();
  }
}

std::string plain(const Path& root) {
  return outcome([&] { return reference::expand_dir(root, root); });
}

std::string fast(const Path& root) {
  return outcome([&] { return expand_dir(root); });
}

bool failed(const std::string& seen) { return seen.rfind("failure: ", 0) == 0; }

// Both walks of each root, run where the caller runs this; "same: " and the
// shared outcome, or both outcomes when they differ. One line per root.
std::string compare(const std::vector<Path>& roots) {
  std::string report;
  for (const Path& root : roots) {
    std::string expected = plain(root);
    std::string seen = fast(root);
    if (expected == seen) {
      report.append("same: ").append(expected);
    } else {
      report.append("plain: ").append(expected).append("\nfast: ").append(seen);
    }
    report += '\n';
  }
  return report;
}

// The report that compare() gives when both walks agree on `outcomes`.
std::string agreeing(const std::vector<std::string>& outcomes) {
  std::string report;
  for (const std::string& seen : outcomes) report += "same: " + seen + "\n";
  return report;
}

std::string neither(const Path& path) {
  return "failure: \"" + path + "\" is neither a file nor a directory";
}

TEST(Differential, AgreesOnEveryTreeThatExpands) {
  TempTree t;
  t.dir("empty");

  testing::make_worked_example(t, "example");
  t.link("root_link", "example");

  t.dir("order");
  for (const char* name : {"b", "a.txt", "_x", "Z", "\xc3\xa9", "B", "ab", "10", "9", ".hidden"}) {
    t.file(std::string("order/") + name);
  }
  t.dir("order/a");
  t.file("order/a/z");
  t.dir("order/a/y");
#if !defined(_WIN32)
  t.dir("order/\xff");
  t.file("order/\xff/inner");
#endif

  t.dir("names");
#if defined(_WIN32)
  // What Windows allows in a name.
  for (const char* name : {"e\xcc\x81", "caf\xc3\xa9.txt", "sp ace", "semi;colon",
                           "#%&'()+,=@[]^`{}~", "\xf0\x9f\x98\x80", "trailing.dot.x"}) {
    t.file(std::string("names/") + name, name);
  }
  t.dir("names/\xe2\x82\xac");
  t.file("names/\xe2\x82\xac/inner");
#else
  for (const char* name :
       {"q\"uote", "line\nfeed", "back\\slash", "e\xcc\x81", "tab\t", "bad\xff"}) {
    t.file(std::string("names/") + name, name);
  }
  t.dir("names/x\\y");
  t.file("names/x\\y/\xe2\x82x");
#endif

  testing::make_link_tree(t, "links");
  t.link("links/tree/absolute", t.path("links/real/f"));
  t.link("links/tree/chain", "to_file");
  t.link("links/tree/dir_chain", "to_dir");
  t.file("links/tree/plain");

#if !defined(_WIN32)
  t.dir("odd\xfe");
  t.file("odd\xfe/data", std::string("\0"
                                     "1\"'\\\n\x7f\xff",
                                     8));
  t.file("odd\xfe/empty");
  t.dir("odd\xfe/below");
  t.file("odd\xfe/below/more", "m");
  t.dir("inline");
  t.link("inline/via_link", "../odd\xfe/data");
  t.link("inline/dir_link", "../odd\xfe");
#endif

  testing::make_shared_twice(t, "twice");

  std::string level = "deep";
  t.dir(level);
  for (int i = 0; i < 30; ++i) {
    t.file(level + "/f" + std::to_string(i));
    level += "/d";
    t.dir(level);
  }

  t.dir("many");
  for (int i = 299; i >= 0; --i) t.file("many/f" + std::to_string(i));
  t.dir("many/sub");

  std::vector<Path> roots;
  for (const char* root : {
         "empty", "example", "root_link", "order", "names", "links/tree",
#if !defined(_WIN32)
             "odd\xfe", "inline",
#endif
             "twice", "deep", "many"
       }) {
    roots.push_back(t.path(root));
  }
  for (const char* spelling : {"/", "/.", "//", "/./"}) {
    roots.push_back(t.path("example") + spelling);
    roots.push_back(t.path("root_link") + spelling);
  }
  std::string report = compare(roots);
  EXPECT_EQ(report.find("plain: "), std::string::npos) << report;
  EXPECT_EQ(report.find("same: failure"), std::string::npos) << report;
}

#if !defined(_WIN32)
using testing::run_in_child;

TEST(Differential, AgreesOnRootsRelativeToTheWorkingDirectory) {
  TempTree t;
  t.dir("tree");
  t.file("tree/f");
  t.dir("tree/sub");
  t.file("tree/sub/g");
  t.link("link", "tree");
  std::string report = run_in_child(
      [&] {
        if (chdir(t.root().c_str()) != 0) return std::string("chdir");
        return compare({"tree", "./tree", "tree/", "tree/.", "tree/../tree", "link", "./link/", ".",
                        "tree/sub/.."});
      },
      /*unprivileged=*/false);
  EXPECT_EQ(report.find("plain: "), std::string::npos) << report;
  EXPECT_EQ(report.find("same: failure"), std::string::npos) << report;
}
#endif  // !_WIN32

std::string leads_back(const Path& child, const Path& ancestor) {
  return "failure: \"" + child + "\" leads back to \"" + ancestor +
         "\", a directory that contains it";
}

std::string not_a_directory(const Path& path) {
  return "failure: \"" + path + "\" is not a directory";
}

TEST(Differential, AgreesOnEveryFailure) {
  // Each case is a directory holding a regular file "a" (so that the entry
  // at fault is not the first one listed) and the entry "x" at fault.
  TempTree t;
  std::vector<Path> roots;
  std::vector<std::string> messages;
  for (const testing::NeitherCase& c : testing::neither_cases()) {
    t.dir(c.name);
    t.file(std::string(c.name) + "/a");
    c.make(t, std::string(c.name) + "/x");
    roots.push_back(t.path(c.name));
    messages.push_back(neither(t.path(c.name) + "/x"));
  }
  // Links back to an ancestor, and the first failure in walk order.
  t.dir("cycle");
  t.dir("cycle/sub");
  t.file("cycle/sub/a");
  t.link("cycle/sub/up", "..");
  t.dir("self");
  t.link("self/me", ".");
  t.dir("first");
  t.dir("first/a");
#if defined(_WIN32)
  // Under wine, a link to a device is listed and is neither; a dangling one
  // is left out of the listing.
  const char* neither_target = testing::under_wine() ? "/dev/null" : "nowhere";
  t.link("first/a/z", neither_target);
  t.dir("first/b");
  t.link("first/b/y", neither_target);
#else
  t.link("first/a/z", "nowhere");
  t.fifo("first/b");
#endif
  t.file("file");
  const std::string nul("nul\0byte", 8);
  roots.insert(roots.end(), {t.path("cycle"), t.path("self"), t.path("first"), t.path("file"),
                             t.path("missing"), "", nul});
  messages.insert(messages.end(),
                  {leads_back(t.path("cycle/sub/up"), t.path("cycle")),
                   leads_back(t.path("self/me"), t.path("self")), neither(t.path("first/a/z")),
                   not_a_directory(t.path("file")), not_a_directory(t.path("missing")),
                   not_a_directory(""), not_a_directory(nul)});
  EXPECT_EQ(compare(roots), agreeing(messages));
}

#if !defined(_WIN32)
TEST(Differential, AgreesUnderPermissionsAsAnUnprivilegedUser) {
  TempTree t;
  // Readable but not searchable: the listing works, every query of an entry
  // fails, whatever type the listing reports for it.
  t.dir("unsearchable");
  t.file("unsearchable/f1");
  t.file("unsearchable/f2");
  t.chmod("unsearchable", 0444);
  t.dir("unsearchable_dir_first");
  t.dir("unsearchable_dir_first/a");
  t.file("unsearchable_dir_first/b");
  t.chmod("unsearchable_dir_first", 0444);
  t.dir("unsearchable_empty");
  t.chmod("unsearchable_empty", 0444);
  t.dir("below");
  t.dir("below/a");
  t.file("below/a/f");
  t.dir("below/b");
  t.file("below/b/f");
  t.file("below/b/g");
  t.chmod("below/b", 0444);
  // Searchable but not readable.
  t.dir("unlistable");
  t.dir("unlistable/sub");
  t.chmod("unlistable/sub", 0311);
  // Unreadable files: never opened for the include form, read for the inline one.
  testing::make_unreadable_file(t, "secret");
  testing::make_unreadable_file(t, "odd\xfe");
  t.dir("inline");
  t.link("inline/f", "../odd\xfe/f");
  std::string report = testing::run_unprivileged([&] {
    return compare({t.path("unsearchable"), t.path("unsearchable_dir_first"),
                    t.path("unsearchable_empty"), t.path("below"), t.path("unlistable"),
                    t.path("secret"), t.path("inline")});
  });
  EXPECT_EQ(
      report,
      agreeing({neither(t.path("unsearchable/f1")), neither(t.path("unsearchable_dir_first/a")),
                reference::expand_dir(t.path("unsearchable_empty"), t.path("unsearchable_empty")),
                neither(t.path("below/b/f")),
                "failure: Unable to read the entries in \"" + t.path("unlistable/sub") +
                    "\": Permission denied (os error 13)",
                reference::expand_dir(t.path("secret"), t.path("secret")),
                "failure: Unable to read \"" + t.path("inline/f") +
                    "\": Permission denied (os error 13)"}));
}

TEST(Differential, AgreesWhenADirectoryAboveTheRootCannotBeSearched) {
  // From a working directory inside a directory that may no longer be
  // searched, "./f" can be queried but not made absolute: realpath has to
  // look the whole absolute path up, while realpath of "." does not.
  TempTree t;
  t.dir("hidden");
  t.dir("hidden/d");
  t.file("hidden/d/f");
  t.file("hidden/d/g");
  t.give_away("hidden");
  std::string report = testing::run_unprivileged([&] {
    if (chdir(t.path("hidden/d").c_str()) != 0) return std::string("chdir");
    if (::chmod(t.path("hidden").c_str(), 0) != 0) return std::string("chmod");
    return compare({"."});
  });
  EXPECT_EQ(report,
            agreeing({"failure: failed to resolve \"./f\": Permission denied (os error 13)"}));
}

TEST(Differential, AgreesAtTheLimitOfLinksAlongAPath) {
  // Each directory of a chain holds a file, a link to it, and a link to the
  // next directory, so the listed paths go through ever more links: the
  // system refuses a lookup that meets more than 40, which a query relative
  // to the directory would not notice.
  TempTree t;
  for (int length : {40, 41}) {
    std::string chain = "chain" + std::to_string(length);
    t.dir(chain);
    for (int i = 0; i < length; ++i) {
      std::string d = chain + "/d" + std::to_string(i);
      t.dir(d);
      t.file(d + "/f");
      t.link(d + "/lf", "f");
      if (i + 1 < length) t.link(d + "/n", "../d" + std::to_string(i + 1));
    }
  }
  std::string deepest = t.path("chain41/d0");
  for (int i = 0; i < 40; ++i) deepest += "/n";
  // The kernel restarts a lookup whose lock-free pass saw the mount table
  // change and counts the links of the first pass again, so near the limit a
  // lookup fails with ELOOP while some process mounts or unshares. The
  // bind-mount test below is kept apart from this one, others are waited out:
  // a real disagreement repeats on every attempt.
  std::string report;
  std::string within_limit;
  for (int attempt = 0; attempt < 20; ++attempt) {
    within_limit = plain(t.path("chain40/d0"));
    report = compare({t.path("chain40/d0"), t.path("chain41/d0")});
    if (!failed(within_limit) && report == agreeing({within_limit, neither(deepest + "/lf")})) {
      break;
    }
    usleep(50'000);
  }
  EXPECT_EQ(report, agreeing({within_limit, neither(deepest + "/lf")}));
  EXPECT_FALSE(failed(within_limit));
}

// Makes the directories `names` one inside the other below `top`, relative
// to each other so that no path handed to the system grows long; returns the
// whole path.
std::string make_chain(const std::string& top, const std::vector<std::string>& names) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = top;
  for (const std::string& name : names) {
    EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << name;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + name;
  }
  close(fd);
  return path;
}

// Makes a directory `name` in `deep` and in it a file whose path is `length`
// bytes long; returns that path.
std::string make_file_of_length(const std::string& deep, const std::string& name, size_t length) {
  std::string dir = deep + "/" + name;
  std::string file(length - dir.size() - 1, 'f');
  int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
  int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
  close(openat(inner, file.c_str(), O_CREAT | O_WRONLY, 0644));
  close(inner);
  close(fd);
  return dir + "/" + file;
}

TEST(Differential, AgreesAtThePathLengthLimit) {
  // Files whose paths are 4094 to 4097 bytes long. Given as absolute paths,
  // the listed path meets the limit (a status query fails from 4096 bytes);
  // given relative to a deep working directory, only the absolute path does
  // (realpath fails from 4096 bytes too).
  TempTree t;
  std::vector<std::string> names(19, std::string(200, 'd'));
  const std::string deep = make_chain(t.root(), names);
  std::vector<Path> absolute_roots, relative_roots;
  std::vector<std::string> absolute_outcomes, relative_outcomes;
  for (size_t length = PATH_MAX - 2; length <= PATH_MAX + 1; ++length) {
    std::string name = "k" + std::to_string(length);
    std::string file = make_file_of_length(deep, name, length);
    absolute_roots.push_back(std::string(deep).append("/").append(name));
    relative_roots.push_back(name);
    const std::string leaf = file.substr(file.rfind('/') + 1);
    const bool fits = length < PATH_MAX;
    absolute_outcomes.push_back(fits ? "" : neither(file));
    relative_outcomes.push_back(fits ? ""
                                     : std::string("failure: failed to resolve \"")
                                           .append(name)
                                           .append("/")
                                           .append(leaf)
                                           .append("\": File name too long (os error 36)"));
  }
  std::string report = run_in_child(
      [&] {
        std::string seen = compare(absolute_roots);
        if (chdir(deep.c_str()) != 0) return std::string("chdir");
        return seen + compare(relative_roots);
      },
      /*unprivileged=*/false);
  std::vector<std::string> expected = absolute_outcomes;
  expected.insert(expected.end(), relative_outcomes.begin(), relative_outcomes.end());
  // Where the walk succeeds, the text is long; compare() has checked that
  // both walks wrote the same one, so only its start is shown here.
  std::string shown;
  for (size_t start = 0, i = 0; start < report.size(); ++i) {
    size_t end = report.find('\n', start);
    std::string line = report.substr(start, end - start);
    if (expected[i].empty() && line.rfind("same: trove :: Dir", 0) == 0) line = "same: ";
    shown += line + "\n";
    start = end + 1;
  }
  EXPECT_EQ(shown, agreeing(expected));
}

TEST(Differential, HoldsAFewDescriptorsAtAnyDepth) {
  TempTree t;
  std::string level = "deep";
  t.dir(level);
  for (int i = 0; i < 50; ++i) {
    t.file(level + "/f");
    level += "/d";
    t.dir(level);
  }
  const std::string expected = plain(t.path("deep"));
  ASSERT_FALSE(failed(expected));
  std::string seen = run_in_child(
      [&] {
        // Room for three more descriptors than this process holds now.
        int highest = 0;
        DIR* fds = opendir("/proc/self/fd");
        for (const dirent* entry; fds != nullptr && (entry = readdir(fds)) != nullptr;) {
          highest = std::max(highest, std::atoi(entry->d_name));
        }
        if (fds != nullptr) closedir(fds);
        rlimit limit{static_cast<rlim_t>(highest + 3), static_cast<rlim_t>(highest + 3)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit");
        return fast(t.path("deep"));
      },
      /*unprivileged=*/false);
  EXPECT_EQ(seen, expected);
}

TEST(Differential, AgreesWhereAMountCoversAnEntry) {
  // A mount over an entry changes what a status query reaches, not what the
  // listing reports. Needs a private mount namespace, so root only.
  TempTree t;
  t.dir("tree");
  t.file("tree/a");
  t.file("tree/b");
  t.fifo("tree/c");
  t.file("tree/d");
  t.file("real", "r");
  std::string report = run_in_child(
      [&] {
        if (unshare(CLONE_NEWNS) != 0) return std::string("skip");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
          return std::string("skip");
        if (mount(t.path("real").c_str(), t.path("tree/c").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
          return std::string("mount c");
        }
        std::string seen = compare({t.path("tree")});
        if (mount("/dev/null", t.path("tree/b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
          return std::string("mount b");
        }
        return seen + compare({t.path("tree")});
      },
      /*unprivileged=*/false);
  if (report == "skip") TROVE_SKIP("cannot make a private mount namespace here (that takes root)");
  ASSERT_EQ(report.find("plain: "), std::string::npos) << report;
  EXPECT_EQ(report.substr(report.find('\n') + 1), agreeing({neither(t.path("tree/b"))}));
  EXPECT_NE(report.find("\"c\" , include_bytes"), std::string::npos) << report;
}

#endif  // !_WIN32

TEST(MountTable, GroupsMountPointsByTheirDirectory) {
  MountTable table = parse_mount_table(
      "22 28 0:21 / / rw - ext4 /dev/vda rw\n"
      "23 28 0:22 / /proc rw,relatime - proc proc rw\n"
      "67 47 0:6 /null /work/a\\040b/c rw - devtmpfs devtmpfs rw\n"
      "68 47 0:6 /null /work/a\\040b/d\\134e rw - devtmpfs devtmpfs rw\n"
      "broken line\n");
  ASSERT_NE(mounted_names(table, "/"), nullptr);
  EXPECT_EQ(*mounted_names(table, "/"), std::vector<std::string>{"proc"});
  EXPECT_EQ(*mounted_names(table, "/work/a b/"), (std::vector<std::string>{"c", "d\\e"}));
  EXPECT_TRUE(mounted_names(table, "/work/")->empty());
  EXPECT_EQ(mounted_names(MountTable{}, "/"), nullptr);
}

}  // namespace
}  // namespace trove
