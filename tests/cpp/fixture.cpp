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

}  // namespace trove::testing
