// The one way a run stops early: a Failure carries the message that the
// compiler shows at the macro call. It is thrown wherever the run cannot go
// on and caught only at the outer boundary (the C entry and the tools).
#pragma once

#include <exception>
#include <string>

namespace trove {

class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Ends the run with `message`.
[[noreturn]] inline void fail(std::string message) { throw Failure(std::move(message)); }

}  // namespace trove
