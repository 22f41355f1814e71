// contract/walk_rules.txt against the walk's message functions: each
// template, its placeholders filled with sample values, is the message the
// function of that name gives for them.
#include "src/embed/walk_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/contract/contract_file.h"

namespace trove {
namespace {

using testing::ContractLine;
using testing::read_contract;

// The sample value of each placeholder.
const std::map<std::string, std::string> kSamples = {
    {"root", "/srv/site"},
    {"root_start", "/srv/sit"},
    {"length", "5000"},
    {"unit", "bytes"},
    {"limit", "4095"},
    {"dir", "/srv/site/a"},
    {"error", "Sample error (os error 5)"},
    {"entry", "/srv/site/a/fifo"},
    {"child", "/srv/site/a/up"},
    {"ancestor", "/srv/site"},
    {"file", "/srv/site/a/f.txt"},
};

std::string sample(const char* name) { return kSamples.at(name); }

// Each rule's message function, called with the samples.
const std::map<std::string, std::pair<int, std::function<std::string()>>> kMessages = {
    {"not_a_directory", {1, [] { return not_a_directory_message(sample("root")); }}},
    {"root_too_long",
     {1, [] { return root_too_long_message(sample("root_start"), 5000, sample("unit"), 4095); }}},
    {"unlisted", {2, [] { return unlisted_message(sample("dir"), sample("error")); }}},
    {"neither_file_nor_directory",
     {3, [] { return neither_file_nor_directory_message(sample("entry")); }}},
    {"leads_back", {4, [] { return leads_back_message(sample("child"), sample("ancestor")); }}},
    {"unresolved", {5, [] { return unresolved_message(sample("file"), sample("error")); }}},
    {"unreadable", {6, [] { return unreadable_message(sample("file"), sample("error")); }}},
};

// `message` with each `{placeholder}` replaced by its sample; an unknown
// placeholder stays as it is, and so fails the comparison.
std::string filled(const std::string& message) {
  std::string out;
  for (size_t at = 0; at < message.size();) {
    size_t close = message.find('}', at);
    if (message[at] == '{' && close != std::string::npos) {
      auto found = kSamples.find(message.substr(at + 1, close - at - 1));
      if (found != kSamples.end()) {
        out += found->second;
        at = close + 1;
        continue;
      }
    }
    out += message[at++];
  }
  return out;
}

TEST(Contract, WalkRulesAndTheirMessages) {
  std::map<std::string, int> met;
  for (const ContractLine& line : read_contract("walk_rules.txt")) {
    if (line.fields.size() < 3) {
      ADD_FAILURE() << line.where() << "\n  takes a number, a name and a message";
      continue;
    }
    auto message = kMessages.find(line.fields[1]);
    if (message == kMessages.end()) {
      ADD_FAILURE() << line.where() << "\n  names no message function of walk_rules.h";
      continue;
    }
    ++met[line.fields[1]];
    EXPECT_EQ(std::to_string(message->second.first), line.fields[0]) << line.where();
    EXPECT_EQ(message->second.second(), filled(line.rest(2))) << line.where();
  }
  for (const auto& [name, message] : kMessages) {
    EXPECT_EQ(met[name], 1) << name << " is on no line, or on several, of contract/walk_rules.txt";
  }
}

}  // namespace
}  // namespace trove
