// Fuzz target for path template resolution. The input is a template, then a
// NUL, then lines NAME=VALUE that make up the environment. A plain
// byte-by-byte resolver, written apart from the real one, gives the expected
// path or error; the real one must agree, look up exactly the names before
// the first failure, in order, and give errors whose debug form reads back.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "src/base/utf8.h"
#include "src/front/template.h"
#include "tests/cpp/rust_literal.h"

namespace {

using trove::fuzzing::check;
using Environment = std::map<std::string, std::string, std::less<>>;

// Apart from trove::Expected, this is the plain resolver's verdict. On failure `path` keeps
// whatever was built before the fault and is not compared; on success the error and debug fields
// stay empty.
struct Expected {
  std::string path;          // when `error` is empty
  std::string error;         // the error's display form
  std::string debug_record;  // "MissingVariable { variable: " and the like
  std::string debug_field;   // the field's text
  std::vector<std::string> lookups;
};

// Each line splits at its first "=", so "A=b=c" gives A the value "b=c"; a line without "=" is
// skipped. When a name repeats, emplace keeps the first value.
Environment parse_environment(std::string_view text) {
  Environment environment;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      environment.emplace(line.substr(0, equals), trove::lossy_utf8(line.substr(equals + 1)));
    }
    // The last line needs its own case: npos + 1 wraps to 0, which would keep the whole text and
    // loop forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return environment;
}

bool starts_name(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool continues_name(char c) { return starts_name(c) || (c >= '0' && c <= '9'); }

// With X=1, "a$X/b" gives the path "a1/b" and the lookups {X}. The scan resumes after the name in
// the template, so a "$" inside a value is copied and not resolved again.
Expected resolve_plainly(const std::string& path_template, const Environment& environment) {
  Expected expected;
  size_t i = 0;
  while (i < path_template.size()) {
    if (path_template[i] != '$') {
      expected.path += path_template[i++];
      continue;
    }
    size_t end = i + 1;
    if (end < path_template.size() && starts_name(path_template[end])) {
      // The first character has already passed starts_name, so the increment comes before the
      // test. For "$9" or a final "$" the loop is not entered and `end` stays at i + 1, which
      // marks the parse failure below.
      while (++end < path_template.size() && continues_name(path_template[end])) {
      }
    }
    if (end == i + 1) {
      // The rest starts at the "$" itself: "a$9/b" gives "$9/b".
      expected.debug_field = path_template.substr(i);
      expected.error = "Unable to parse a variable from \"" + expected.debug_field + "\"";
      expected.debug_record = "UnableToParseVariable { rest: ";
      return expected;
    }
    std::string name = path_template.substr(i + 1, end - i - 1);
    // Recorded before the search, so a missing name still counts as looked up.
    expected.lookups.push_back(name);
    auto found = environment.find(name);
    if (found == environment.end()) {
      expected.debug_field = name;
      expected.error = "Unable to resolve $" + name;
      expected.debug_record = "MissingVariable { variable: ";
      return expected;
    }
    expected.path += found->second;
    i = end;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string path_template = trove::lossy_utf8(input.substr(0, split));
  Environment environment =
      parse_environment(split == std::string_view::npos ? "" : input.substr(split + 1));

  std::vector<std::string> lookups;
  auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    lookups.emplace_back(name);
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  trove::Expected<std::string> resolved = trove::resolve_path(path_template, lookup);
  Expected expected = resolve_plainly(path_template, environment);

  check(lookups == expected.lookups, "the names looked up differ");
  // Both failures set a non-empty message, so an empty one means success.
  if (expected.error.empty()) {
    check(resolved.ok(), "a resolvable template failed");
    check(resolved.value() == expected.path, "the resolved path differs");
    return 0;
  }
  check(!resolved.ok(), "an unresolvable template resolved");
  check(resolved.error().display() == expected.error, "the error differs");
  std::string debug = resolved.error().debug();
  std::string_view head = expected.debug_record;
  // The size test comes first: it keeps the offset size() - 2 from wrapping and leaves at least
  // one character between the head and the closing " }".
  check(debug.size() > head.size() + 2 && debug.compare(0, head.size(), head) == 0 &&
            debug.compare(debug.size() - 2, 2, " }") == 0,
        "the debug form is not the record's");
  // A view into `debug`, which must stay alive until the literal is decoded; what remains is the
  // field with its double quotes.
  std::string_view quoted = std::string_view(debug).substr(head.size());
  quoted.remove_suffix(2);
  check(trove::testing::decode_string_literal(quoted) == expected.debug_field,
        "the debug form's quoted field does not read back as the field");
  return 0;
}
