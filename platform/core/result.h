#pragma once
// The outcome of a core step that can fail and has no result code of its own: its value, or the
// text that says why not. Steps with no value answer Result<void>. Absence that is a normal
// answer (a lookup that finds nothing) is a std::optional inside the value, never a failure.
// Members with specified result codes answer those codes instead; exceptions stay for faults.
// The member guard (platform/com/member_guard.h) takes a Result as a member's outcome. Qt-free.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora::platform {

// Why a step failed; converts to a Result of any type.
struct Failure {
  std::string reason;
};
inline Failure failure(std::string reason) { return {std::move(reason)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Success: anything T is made from (a CaseRow, std::nullopt for a Result<std::optional<...>>).
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
           !std::is_same_v<std::remove_cvref_t<U>, Failure>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failed) : state_(std::in_place_index<1>, std::move(failed.reason)) {}

  // No conversion to bool: for a Result<bool> or a Result<std::optional<...>> it would read
  // like the value.
  bool succeeded() const { return state_.index() == 0; }

  // The value; asking a failed result for it is a fault.
  const T& value() const& { return check(), std::get<0>(state_); }
  T& value() & { return check(), std::get<0>(state_); }
  T&& value() && { return check(), std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  T valueOr(T fallback) const& { return succeeded() ? std::get<0>(state_) : std::move(fallback); }

  // Why it failed; empty on success.
  const std::string& reason() const {
    static const std::string kNone;
    return succeeded() ? kNone : std::get<1>(state_);
  }

 private:
  void check() const {
    if (!succeeded()) throw std::logic_error("value of a failed result: " + std::get<1>(state_));
  }
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failed) : succeeded_(false), reason_(std::move(failed.reason)) {}

  bool succeeded() const { return succeeded_; }
  const std::string& reason() const { return reason_; }

 private:
  bool succeeded_ = true;
  std::string reason_;
};

}  // namespace velmora::platform
