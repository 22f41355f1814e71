// The reader of the repository's contract/ files: each line cut into its
// fields (contract/README.md tells the syntax), with the file and line it
// came from, so that a test can name the line whose expectation fails.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace trove::testing {

struct ContractLine {
  std::string file;  // e.g. "contract/glob.txt"
  size_t number;     // 1 for the first line
  std::string text;  // the line as written
  std::vector<std::string> fields;
  std::vector<size_t> starts;  // where each field begins in `text`

  // The text after the first `count` fields, as written, its surrounding
  // spaces left out: "the rest of the line" of contract/README.md.
  std::string rest(size_t count) const;
  // "contract/glob.txt:12: <the line>", for a failure's message.
  std::string where() const;
};

// The lines of contract/`name` that hold fields, comments and blank lines
// left out. A line that cannot be read (an unclosed quote) fails the
// running test, naming it.
std::vector<ContractLine> read_contract(const std::string& name);

}  // namespace trove::testing
