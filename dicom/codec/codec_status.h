#pragma once
// Outcome of a codec call: success, or failure with the codec's fixed error text.

#include <string>
#include <utility>

namespace velmora::dicom {

class [[nodiscard]] CodecStatus {
 public:
  static CodecStatus success() { return CodecStatus(true, {}); }
  static CodecStatus failure(std::string message) { return CodecStatus(false, std::move(message)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& message() const { return message_; }

 private:
  CodecStatus(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}

  bool ok_;
  std::string message_;
};

}  // namespace velmora::dicom
