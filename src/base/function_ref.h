// A callable borrowed for the length of one call: what a function that takes
// a callback and keeps none needs, without std::function's allocation, type
// erasure machinery and the header that carries them.
#pragma once

#include <type_traits>
#include <utility>

namespace trove {

template <typename Signature>
class FunctionRef;

template <typename Result, typename... Args>
class FunctionRef<Result(Args...)> {
 public:
  // Refers to `callable`, which must outlive every call through this.
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef>>>
  FunctionRef(Callable&& callable)  // NOLINT: implicit by design, like a function parameter
      : callable_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_(&call_as<std::remove_reference_t<Callable>>) {}

  Result operator()(Args... args) const { return call_(callable_, std::forward<Args>(args)...); }

 private:
  template <typename Callable>
  static Result call_as(void* callable, Args... args) {
    return (*static_cast<Callable*>(callable))(std::forward<Args>(args)...);
  }

  void* callable_;
  Result (*call_)(void*, Args...);
};

}  // namespace trove
