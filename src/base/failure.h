// The one failure vocabulary of the library. Lower steps (template
// resolution, the disk) return an Expected: a value or an Error. The layers
// that can word a failure (the walk, the entry) turn an Error into a thrown
// Failure carrying the message the compiler shows at the macro call; only the
// outer boundary (the C entry and the tools) catches it.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace trove {

class Error {
 public:
  static Error missing_variable(std::string variable);
  static Error unable_to_parse_variable(std::string rest);
  // An error number raised by the operating system: errno on POSIX systems,
  // the code of GetLastError on Windows.
  static Error os(int code);
  // No buffer could be had; the system raised no error number for it.
  static Error out_of_memory();
  // A refusal of our own, such as "not a regular file".
  static Error refusal(std::string description);

  // "No such file or directory (os error 2)", "out of memory", or the
  // record's own message.
  std::string display() const;
  // `MissingVariable { variable: "X" }` and the like.
  std::string debug() const;

 private:
  enum class Kind { MissingVariable, UnableToParseVariable, Os, OutOfMemory, Refusal };
  // The placeholder that an Expected holding a value keeps.
  template <typename T>
  friend class Expected;
  Error() : kind_(Kind::Refusal), code_(0) {}
  Error(Kind kind, std::string text, int code) : kind_(kind), text_(std::move(text)), code_(code) {}

  Kind kind_;
  std::string text_;
  int code_;
};

// Display form of an error number: the system's description, then
// " (os error N)".
std::string os_error_display(int code);

// A value, or the Error that kept it from being made.
template <typename T>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}      // NOLINT: implicit by design
  Expected(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

// What ends a run early: the message for the compiler, and, for a fault in
// the argument that one token shows, the index of that token tree, so that
// the compiler can point at it; the others are reported at the call.
class Failure : public std::exception {
 public:
  static constexpr size_t kAtTheCall = static_cast<size_t>(-1);

  explicit Failure(std::string message, size_t tree = kAtTheCall)
      : message_(std::move(message)), tree_(tree) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  size_t tree() const { return tree_; }

 private:
  std::string message_;
  size_t tree_;
};

// Ends the run with `message`.
[[noreturn]] inline void fail(std::string message) { throw Failure(std::move(message)); }

// Ends the run with `message`, reported at the argument's token tree `tree`.
[[noreturn]] inline void fail_at(size_t tree, std::string message) {
  throw Failure(std::move(message), tree);
}

}  // namespace trove
