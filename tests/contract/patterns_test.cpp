// contract/glob.txt and contract/filter.txt against the macro's matcher and
// its filter.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/base/filter_pattern.h"
#include "src/base/glob.h"
#include "src/embed/entry_filter.h"
#include "tests/contract/contract_file.h"

namespace trove {
namespace {

using testing::ContractLine;
using testing::read_contract;

// These are the spellings that the contract files use on their error lines, so each must match the
// files' text exactly.
std::string kind_name(PatternFault::Kind kind) {
  switch (kind) {
    case PatternFault::Kind::UnclosedClass:
      return "unclosed-class";
    case PatternFault::Kind::DanglingEscape:
      return "dangling-escape";
    case PatternFault::Kind::ReversedRange:
      return "reversed-range";
    case PatternFault::Kind::UnclosedBrace:
      return "unclosed-brace";
    case PatternFault::Kind::NestedBrace:
      return "nested-brace";
    case PatternFault::Kind::TooManyCombinations:
      return "too-many-combinations";
    case PatternFault::Kind::EmptyPattern:
      return "empty-pattern";
    case PatternFault::Kind::NoName:
      return "no-name";
    case PatternFault::Kind::EmptyComponent:
      return "empty-component";
    case PatternFault::Kind::DotComponent:
      return "dot-component";
    case PatternFault::Kind::Negation:
      return "negation";
  }
  return "?";
}

std::string yes_no(bool answer) { return answer ? "yes" : "no"; }

// The fault as a line gives it ("unclosed-class 0"), or "none".
std::string fault_text(const std::optional<PatternFault>& fault) {
  return fault ? kind_name(fault->kind) + " " + std::to_string(fault->position) : "none";
}

// A malformed pattern's line: `fault`, found as its file reads patterns, is
// the one the line names. The fields from `at` are "error", the kind and the
// byte.
void expect_fault(const ContractLine& line, const std::optional<PatternFault>& fault, size_t at) {
  // Callers check the number of fields first, so both indexes exist. A pattern that turns out well
  // formed compares as "none" and fails here.
  EXPECT_EQ(fault_text(fault), line.fields[at + 1] + " " + line.fields[at + 2]) << line.where();
}

TEST(Contract, GlobPatternsAgainstPaths) {
  std::vector<ContractLine> lines = read_contract("glob.txt");
  // Without this, a file holding no lines would let the test pass with nothing checked.
  EXPECT_FALSE(lines.empty());
  for (const ContractLine& line : lines) {
    // A line is either pattern, path, whether it matches, and whether something below may match,
    // or else pattern, "error", kind and byte.
    if (line.fields.size() != 4) {
      ADD_FAILURE() << line.where() << "\n  takes four fields";
      continue;
    }
    const std::string& pattern = line.fields[0];
    if (line.fields[1] == "error") {
      expect_fault(line, find_pattern_fault(pattern), 1);
      continue;
    }
    // A malformed pattern on an ordinary line is reported here and never reaches the matcher.
    if (std::optional<PatternFault> fault = find_pattern_fault(pattern)) {
      ADD_FAILURE() << line.where() << "\n  malformed: " << fault_text(fault);
      continue;
    }
    const std::string& path = line.fields[1];
    EXPECT_EQ(yes_no(pattern_matches(pattern, path)), line.fields[2]) << line.where();
    // A "-" leaves the second answer unchecked.
    if (line.fields[3] != "-") {
      EXPECT_EQ(yes_no(pattern_may_match_below(pattern, path)), line.fields[3]) << line.where();
    }
  }
}

// The words of the last field in filter.txt; comparing words makes a failed expectation readable
// beside its line.
std::string fate_name(EntryFate fate) {
  switch (fate) {
    case EntryFate::Left:
      return "left";
    case EntryFate::Walked:
      return "walked";
    case EntryFate::Embedded:
      return "embedded";
  }
  return "?";
}

TEST(Contract, FilterPatternsAgainstEntries) {
  std::vector<ContractLine> lines = read_contract("filter.txt");
  EXPECT_FALSE(lines.empty());
  for (const ContractLine& line : lines) {
    const std::vector<std::string>& fields = line.fields;
    // Reading the first field before the count is checked is fine, because read_contract leaves
    // out lines without fields.
    const bool exclude = fields[0] == "exclude";
    if (fields.size() != 5 || (!exclude && fields[0] != "include")) {
      ADD_FAILURE() << line.where() << "\n  takes five fields, the first exclude or include";
      continue;
    }
    const std::string& pattern = fields[1];
    std::optional<PatternFault> fault = find_filter_pattern_fault(pattern);
    if (fields[2] == "error") {
      // The kind and byte are fields 3 and 4 here, one further along than in glob.txt, because the
      // list's name comes first.
      expect_fault(line, fault, 2);
      continue;
    }
    if (fault) {
      ADD_FAILURE() << line.where() << "\n  malformed: " << fault_text(fault);
      continue;
    }
    // Each line is judged with its one pattern in one list and the other list empty, so no line
    // depends on another. For `include`, the expected fate is that of an entry when this pattern
    // is the sole include.
    Patterns patterns;
    (exclude ? patterns.exclude : patterns.include).push_back(pattern);
    // The fourth field counts as a directory only when it is exactly "dir"; any other word means
    // an entry that is not one.
    EXPECT_EQ(fate_name(entry_fate(patterns, fields[2], fields[3] == "dir", false)), fields[4])
        << line.where();
  }
}

}  // namespace
}  // namespace trove
