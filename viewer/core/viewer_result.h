#pragma once
// The one outcome type of the viewer's controller operations: success with a value (0, or the
// 1 / 2 / layout codes some members answer), or failure with the reason. The control maps it to
// its result argument (failure -1) at its boundary through the member guard. The step functions
// the controller calls (attribute readers, loaders) still answer their own 0 / -1 results.

#include <cstdint>
#include <string>
#include <utility>

namespace velmora::viewer {

class [[nodiscard]] ViewerResult {
 public:
  static ViewerResult ok(std::int32_t value = 0) { return ViewerResult(true, value, {}); }
  static ViewerResult failed(std::string reason = {}) {
    return ViewerResult(false, 0, std::move(reason));
  }
  // Success when `success`, else failure with `reason`.
  static ViewerResult check(bool success, std::string reason = {}) {
    return success ? ok() : failed(std::move(reason));
  }

  bool succeeded() const { return ok_; }
  explicit operator bool() const { return ok_; }
  std::int32_t value() const { return value_; }
  // Empty on success.
  const std::string& reason() const { return reason_; }

 private:
  ViewerResult(bool ok, std::int32_t value, std::string reason)
      : ok_(ok), value_(value), reason_(std::move(reason)) {}

  bool ok_;
  std::int32_t value_;
  std::string reason_;
};

}  // namespace velmora::viewer
