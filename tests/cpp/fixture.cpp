// What the fixture does alike on every system.
#include "tests/cpp/fixture.h"

#include "src/base/failure.h"

namespace trove::testing {

std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "no failure";
}

std::string escaped_backslashes(std::string path) {
  for (size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) {
    path.insert(at, 1, '\\');
  }
  return path;
}

}  // namespace trove::testing
