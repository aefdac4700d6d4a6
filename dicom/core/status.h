#pragma once
// The DICOM libraries' one outcome type: success, or failure with the fixed text that says why.
// The controls turn it into their legacy result codes at their boundary.

#include <string>
#include <utility>

namespace velmora::dicom {

class [[nodiscard]] Status {
 public:
  static Status success() { return Status(true, {}); }
  static Status failure(std::string message) { return Status(false, std::move(message)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& message() const { return message_; }

 private:
  Status(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}

  bool ok_;
  std::string message_;
};

}  // namespace velmora::dicom
