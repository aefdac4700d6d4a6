#pragma once
// The one guard every ISorvane member runs its work through: exceptions become the member's COM
// error (E_OUTOFMEMORY, E_FAIL) and never cross the interface; a controller result becomes the
// member's result argument (the result's value on success, -1 or false on failure). The reason
// of the last failure stays readable for drivers and logs.

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "com/com_types.h"
#include "viewer/component/sorvane_types.h"
#include "viewer/core/viewer_result.h"

namespace velmora::viewer {

class MemberGuard {
 public:
  // Members without a result argument. `work` returns nothing or a ViewerResult.
  template <class Work>
  platform::HRESULT operator()(Work&& work) noexcept {
    return run([&] {
      if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
        work();
      } else {
        note(work());
      }
    });
  }

  // Members answering Res: -1 first, then the result's value on success.
  template <class Work>
  platform::HRESULT operator()(std::int32_t* Res, Work&& work) noexcept {
    if (!Res) return platform::E_POINTER;
    *Res = -1;
    return run([&] {
      const ViewerResult result = work();
      note(result);
      *Res = result ? result.value() : -1;
    });
  }

  // Members answering a typed Boolean (succeed): false first, then whether the work succeeded.
  template <class Work>
  platform::HRESULT operator()(Variant* succeed, Work&& work) noexcept {
    if (!succeed) return platform::E_POINTER;
    *succeed = false;
    return run([&] {
      const ViewerResult result = work();
      note(result);
      *succeed = result.succeeded();
    });
  }

  // Why the last failed member failed (empty after a success).
  const std::string& lastFailureReason() const { return reason_; }

 private:
  template <class Body>
  platform::HRESULT run(Body&& body) noexcept {
    try {
      body();
      return platform::S_OK;
    } catch (const std::bad_alloc&) {
      reason_ = "out of memory";
      return platform::E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      reason_ = e.what();
      return platform::E_FAIL;
    } catch (...) {
      reason_ = "unexpected error";
      return platform::E_FAIL;
    }
  }
  void note(const ViewerResult& result) { reason_ = result ? std::string() : result.reason(); }

  std::string reason_;
};

}  // namespace velmora::viewer
