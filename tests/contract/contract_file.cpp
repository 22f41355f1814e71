/*
 * Reads a named file from the contract directory and cuts each line into fields, either bare words
 * or single-quoted texts. The cutter stores every field's start offset beside its value, and the
 * raw tail of a line is later taken from those offsets. A file that cannot be opened or a quote
 * left open is reported as a test failure, and the lines that could be read are still returned.
 */
#include "tests/contract/contract_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace trove::testing {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Cuts `line` into its fields; false where a quote is left open.
bool cut_fields(ContractLine& line) {
  const std::string& text = line.text;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && is_space(text[at])) ++at;
    // `#` starts a comment only where a field could begin: `a#b` is one field, `a #b` gives just
    // `a`.
    if (at == text.size() || text[at] == '#') return true;
    line.starts.push_back(at);
    if (text[at] == '\'') {
      size_t close = text.find('\'', at + 1);
      if (close == std::string::npos) return false;
      line.fields.push_back(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      size_t end = at;
      while (end < text.size() && !is_space(text[end])) ++end;
      line.fields.push_back(text.substr(at, end - at));
      at = end;
    }
  }
}

}  // namespace

std::string ContractLine::rest(size_t count) const {
  if (count >= starts.size()) return "";
  size_t end = text.size();
  while (end > starts[count] && is_space(text[end - 1])) --end;
  return text.substr(starts[count], end - starts[count]);
}

std::string ContractLine::where() const {
  return file + ":" + std::to_string(number) + ": " + text;
}

std::vector<ContractLine> read_contract(const std::string& name) {
  const std::string path = std::string(TROVE_CONTRACT_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  std::vector<ContractLine> lines;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return lines;
  }
  std::string text;
  for (size_t number = 1; std::getline(in, text); ++number) {
    ContractLine line{"contract/" + name, number, text, {}, {}};
    if (!cut_fields(line)) {
      ADD_FAILURE() << line.where() << "\n  a quote is not closed";
    } else if (!line.fields.empty()) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace trove::testing
