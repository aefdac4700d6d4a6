#pragma once
// The one guard every member of a control runs its work through: exceptions become the member's
// COM error (E_OUTOFMEMORY, E_FAIL) and never cross the interface; a result argument is set to
// its failure value first (-1, false) and then to the work's outcome. The reason of the last
// failure stays readable for drivers and logs.
//
// The work returns nothing, an integer result code, or an outcome: a type with succeeded(),
// reason() and, for Res members, value() (the viewer's ViewerResult).

#include <concepts>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "com/automation_types.h"
#include "com/com_types.h"

namespace velmora::platform {

template <class T>
concept MemberOutcome = requires(const T& t) {
  { t.succeeded() } -> std::convertible_to<bool>;
  { t.reason() } -> std::convertible_to<std::string>;
};

class MemberGuard {
 public:
  // Members without a result argument.
  template <class Work>
  HRESULT operator()(Work&& work) noexcept {
    return run([&] {
      if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
        work();
      } else {
        note(work());
      }
    });
  }

  // Members answering Res: -1 first, then the result code, or the outcome's value on success.
  template <class Work>
  HRESULT operator()(std::int32_t* Res, Work&& work) noexcept {
    return answer(Res, std::int32_t{-1}, work, [](const auto& result) { return result.value(); });
  }

  // Members answering a typed Boolean (succeed): false first, then whether the work succeeded.
  template <class Work>
  HRESULT operator()(Variant* succeed, Work&& work) noexcept {
    return answer(succeed, Variant{false}, work, [](const auto&) { return true; });
  }

  // Why the last failed member failed (empty after an outcome that succeeded).
  const std::string& lastFailureReason() const { return reason_; }

 private:
  template <class Body>
  HRESULT run(Body&& body) noexcept {
    try {
      body();
      return S_OK;
    } catch (const std::bad_alloc&) {
      reason_ = "out of memory";
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      reason_ = e.what();
      return E_FAIL;
    } catch (...) {
      reason_ = "unexpected error";
      return E_FAIL;
    }
  }
  // *out = failure, then what the work answers: a plain value as it is, an outcome through
  // onSuccess (failure when it failed).
  template <class Out, class Work, class OnSuccess>
  HRESULT answer(Out* out, Out failure, Work& work, OnSuccess onSuccess) noexcept {
    if (!out) return E_POINTER;
    *out = failure;
    return run([&] {
      using R = std::invoke_result_t<Work&>;
      if constexpr (MemberOutcome<R>) {
        const R result = work();
        note(result);
        if (result.succeeded()) *out = onSuccess(result);
      } else {
        using Plain = std::conditional_t<std::is_same_v<Out, Variant>, bool, Out>;
        *out = static_cast<Plain>(work());
      }
    });
  }
  template <MemberOutcome Outcome>
  void note(const Outcome& result) {
    reason_ = result.succeeded() ? std::string() : std::string(result.reason());
  }

  std::string reason_;
};

}  // namespace velmora::platform
