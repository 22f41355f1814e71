// The shared fixture trees.
#include "tests/cpp/trees.h"

namespace trove::testing {
namespace {

std::string below(const std::string& at, const std::string& name) {
  // With an empty `at` the name stays relative; joining would put a slash in front of it.
  return at.empty() ? name : at + "/" + name;
}

// The directory `at`, made unless it is the top.
void make_top(const TempTree& t, const std::string& at) {
  if (!at.empty()) t.dir(at);
}

}  // namespace

void make_worked_example(const TempTree& t, const std::string& at) {
  make_top(t, at);
  t.file(below(at, "a.txt"), "hi\n");
  // The directory is made before the file inside it.
  t.dir(below(at, "sub"));
  t.file(below(at, "sub/b.bin"), "\x01");
}

void make_link_tree(const TempTree& t, const std::string& at) {
  make_top(t, at);
  t.dir(below(at, "real"));
  t.file(below(at, "real/f"), "x");
  t.dir(below(at, "tree"));
  // Link targets are relative to the directory that holds the link, so from `tree` they must climb
  // one level to reach `real`.
  t.link(below(at, "tree/to_file"), "../real/f");
  t.link(below(at, "tree/to_dir"), "../real");
}

void make_shared_twice(const TempTree& t, const std::string& at) {
  make_top(t, at);
  t.dir(below(at, "shared"));
  t.file(below(at, "shared/f"));
  // Both links sit beside `shared`, so the bare name is enough wherever `at` is.
  t.link(below(at, "one"), "shared");
  t.link(below(at, "two"), "shared");
}

#if !defined(_WIN32)
void make_unreadable_file(const TempTree& t, const std::string& at) {
  // Unlike the other trees, this one needs a non-empty `at`, because the directory is made without
  // a check for the top.
  t.dir(at);
  t.file(at + "/f", "x");
  // The permissions go last, once the contents are written.
  t.chmod(at + "/f", 0);
}
#endif

// Windows lists neither fifos nor sockets; under wine, which makes them on the
// Unix side, a listing leaves out dangling links and loops.
const std::vector<NeitherCase>& neither_cases() {
#if defined(_WIN32)
  static const std::vector<NeitherCase> under_wine = {
      {"pipe", [](const TempTree& t, const std::string& path) { t.fifo(path); }},
      {"device", [](const TempTree& t, const std::string& path) { t.link(path, "/dev/null"); }},
  };
  static const std::vector<NeitherCase> on_windows = {
      {"dangling", [](const TempTree& t, const std::string& path) { t.link(path, "nowhere"); }},
      {"loop", [](const TempTree& t,
                  const std::string& path) { t.link(path, path.substr(path.rfind('/') + 1)); }},
  };
  return testing::under_wine() ? under_wine : on_windows;
#else
  // The loop case links to the last component of its own path: for `loop/x` the target is `x`,
  // which resolves to the link itself. The lambdas capture nothing, so they convert to the plain
  // function pointers of NeitherCase. The list is static because callers get a reference to it.
  static const std::vector<NeitherCase> cases = {
      {"dangling", [](const TempTree& t, const std::string& path) { t.link(path, "nowhere"); }},
      {"pipe", [](const TempTree& t, const std::string& path) { t.fifo(path); }},
      {"socket", [](const TempTree& t, const std::string& path) { t.socket(path); }},
      {"loop", [](const TempTree& t,
                  const std::string& path) { t.link(path, path.substr(path.rfind('/') + 1)); }},
      {"device", [](const TempTree& t, const std::string& path) { t.link(path, "/dev/null"); }},
  };
  return cases;
#endif
}

}  // namespace trove::testing
