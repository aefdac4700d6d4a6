#pragma once
// The outcome of a core step that has no result code of its own: its value, or why it failed.
// A step with nothing to hand back answers Result<> (`Result<>::ok()`). Members with specified
// result codes answer those codes instead; exceptions stay for faults.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora::platform {

template <class T = std::monostate>
class [[nodiscard]] Result {
 public:
  // Success with `value`.
  Result(T value) : value_(std::move(value)) {}
  // Success of a step with nothing to hand back (Result<> only).
  static Result ok() {
    static_assert(std::is_same_v<T, std::monostate>, "a Result with a value is made from it");
    return Result(std::monostate{});
  }
  static Result failed(std::string reason) { return Result(std::nullopt, std::move(reason)); }

  bool succeeded() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  // Reading the value of a failure is a fault (std::bad_optional_access).
  T& value() { return value_.value(); }
  const T& value() const { return value_.value(); }
  T& operator*() { return value_.value(); }
  const T& operator*() const { return value_.value(); }
  T* operator->() { return &value_.value(); }
  const T* operator->() const { return &value_.value(); }
  // Empty on success.
  const std::string& reason() const { return reason_; }

 private:
  Result(std::nullopt_t, std::string reason) : reason_(std::move(reason)) {}

  std::optional<T> value_;
  std::string reason_;
};

}  // namespace velmora::platform
