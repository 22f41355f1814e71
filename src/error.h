// Errors as values: the few lower steps that may fail without ending the run
// (template resolution, directory listing) return a Result, and their callers
// turn a BoxedError into a Failure with their own wording.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace trove {

class BoxedError {
 public:
  static BoxedError missing_variable(std::string variable);
  static BoxedError unable_to_parse_variable(std::string rest);
  // An error number raised by the operating system.
  static BoxedError os(int code);
  // No buffer could be had; the system raised no error number for it.
  static BoxedError out_of_memory();

  // "No such file or directory (os error 2)", "out of memory", or the
  // record's own message.
  std::string display() const;
  // `MissingVariable { variable: "X" }` and the like.
  std::string debug() const;

 private:
  enum class Kind { MissingVariable, UnableToParseVariable, Os, OutOfMemory };
  BoxedError(Kind kind, std::string text, int code)
      : kind_(kind), text_(std::move(text)), code_(code) {}

  Kind kind_;
  std::string text_;
  int code_;
};

// Display form of an error number: the system's description, then
// " (os error N)".
std::string os_error_display(int code);

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}           // NOLINT: implicit by design
  Result(BoxedError error) : state_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const BoxedError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, BoxedError> state_;
};

}  // namespace trove
