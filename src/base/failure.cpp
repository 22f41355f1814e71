// Display and debug forms of the library's errors.
#include "src/base/failure.h"

#include <string.h>

#include "src/base/escape.h"

#if defined(_WIN32)
#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#endif

namespace trove {
namespace {

#if defined(_WIN32)

// The system's message for the error code, as Rust's io::Error shows it on
// Windows: without the line break that ends it, or saying why there is none.
std::string os_error_description(int code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, buffer, 512, nullptr);
  if (length == 0) {
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(GetLastError()) + ")";
  }
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  return wtf8_from_utf16(as_utf16({buffer, length}));
}

#else

// GNU and XSI strerror_r differ in their result; both overloads are here so
// either declaration compiles.
[[maybe_unused]] const char* description(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* description(const char* result, const char* /*buffer*/) {
  return result;
}

// The system's description of the error number `code`.
std::string os_error_description(int code) {
  char buffer[256] = "";
  const char* text = description(strerror_r(code, buffer, sizeof buffer), buffer);
  return text != nullptr ? text : "Unknown error " + std::to_string(code);
}

#endif

std::string record_debug(const char* record, const char* field, const std::string& text) {
  return std::string(record) + " { " + field + ": " + quote_text(text) + " }";
}

}  // namespace

Error Error::missing_variable(std::string variable) {
  return Error(Kind::MissingVariable, std::move(variable), 0);
}

Error Error::unable_to_parse_variable(std::string rest) {
  return Error(Kind::UnableToParseVariable, std::move(rest), 0);
}

Error Error::os(int code) { return Error(Kind::Os, "", code); }

Error Error::out_of_memory() { return Error(Kind::OutOfMemory, "", 0); }

Error Error::refusal(std::string description) {
  return Error(Kind::Refusal, std::move(description), 0);
}

std::string os_error_display(int code) {
  return os_error_description(code) + " (os error " + std::to_string(code) + ")";
}

std::string Error::display() const {
  switch (kind_) {
    case Kind::MissingVariable:
      return "Unable to resolve $" + text_;
    case Kind::UnableToParseVariable:
      return "Unable to parse a variable from \"" + text_ + "\"";
    case Kind::Os:
      return os_error_display(code_);
    case Kind::Refusal:
      return text_;
    case Kind::OutOfMemory:
      break;
  }
  return "out of memory";
}

std::string Error::debug() const {
  switch (kind_) {
    case Kind::MissingVariable:
      return record_debug("MissingVariable", "variable", text_);
    case Kind::UnableToParseVariable:
      return record_debug("UnableToParseVariable", "rest", text_);
    case Kind::Os:
      return "Os { code: " + std::to_string(code_) +
             ", message: " + quote_text(os_error_description(code_)) + " }";
    case Kind::Refusal:
      return record_debug("Refusal", "description", text_);
    case Kind::OutOfMemory:
      break;
  }
  return "OutOfMemory";
}

}  // namespace trove
