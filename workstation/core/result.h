#pragma once
// The answer of a workstation step that can fail: its value, or the text that says why not.
// Steps with no value answer Result<void>. Absence that is a normal answer (a lookup that finds
// nothing) is a std::optional inside the value, never a failure. Qt-free.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora::workstation {

// Why a step failed; converts to a Result of any type.
struct Failure {
  std::string error;
};
inline Failure failure(std::string error) { return {std::move(error)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Success: anything T is made from (a CaseRow, std::nullopt for a Result<std::optional<...>>).
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
           !std::is_same_v<std::remove_cvref_t<U>, Failure>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

  // No conversion to bool: for a Result<bool> or a Result<std::optional<...>> it would read
  // like the value.
  bool ok() const { return state_.index() == 0; }

  // The value; asking a failed result for it is a fault.
  const T& value() const& { return check(), std::get<0>(state_); }
  T& value() & { return check(), std::get<0>(state_); }
  T&& value() && { return check(), std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  T valueOr(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }

  // Why it failed; empty on success.
  const std::string& error() const {
    static const std::string kNone;
    return ok() ? kNone : std::get<1>(state_);
  }

 private:
  void check() const {
    if (!ok()) throw std::logic_error("value of a failed result: " + std::get<1>(state_));
  }
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failed) : ok_(false), error_(std::move(failed.error)) {}

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

}  // namespace velmora::workstation
