#pragma once
// The network control's one data set: parsed from a byte buffer (a whole file, or the data set of
// a received C-STORE), read and edited through the shared access members, and encoded in its own
// transfer syntax for a C-STORE or a file. Native pixel data is not copied out of the buffer it
// was parsed from: the top-level pixel data element keeps its header only and the value stays in
// FileBytes at PixelDataPos.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "dicom/access/data_set_access.h"
#include "dicom/core/dcm_core_state.h"
#include "dicom/core/frame_bytes.h"

namespace velmora::network {

// A whole file or received message: sized without being zero-filled first, as it is read into.
using MessageBytes = dicom::FrameBytes;

// The control numbers transfer syntaxes 1 to 22 (22 RLE lossless); the shared DICOM code uses
// 522 for RLE.
int controlSyntaxCode(int dicomCode);
int dicomSyntaxCode(int controlCode);

// What the file meta of a saved file describes besides the data set itself: the last received
// association and command, when the data set was received.
struct SaveMetaSource {
  bool received = false;
  std::string sopClassUid;     // (0000,0002) of the received command
  std::string sopInstanceUid;  // (0000,1000) of the received command
  std::string impleClassUid;   // of the peer's A-ASSOCIATE-RQ
  std::string impleVersionName;
  std::string calledAETitle;  // 16 bytes as received
};

// An encoding in order. Element headers and small values are encoded into runs owned here; large
// values (the native pixel data, long binary values, pixel data fragments) are viewed where they
// are held, in FileBytes and in the data set's elements: valid while neither changes.
class EncodedDataSet {
 public:
  EncodedDataSet() = default;
  EncodedDataSet(EncodedDataSet&&) = default;
  EncodedDataSet& operator=(EncodedDataSet&&) = default;
  EncodedDataSet(const EncodedDataSet&) = delete;
  EncodedDataSet& operator=(const EncodedDataSet&) = delete;

  const std::vector<std::span<const uint8_t>>& parts() const { return parts_; }
  size_t size() const { return size_; }
  // Memory the runs hold.
  size_t heldBytes() const;
  // The bytes from `offset`, at most `count`, appended to `out`.
  void copyRange(size_t offset, size_t count, std::vector<uint8_t>& out) const;
  // The same bytes as views of where they are held, appended to `out`.
  void viewRange(size_t offset, size_t count, std::vector<std::span<const uint8_t>>& out) const;

  // A run to encode into; it joins the parts with close().
  std::vector<uint8_t>& openRun();
  void closeRun();
  void view(std::span<const uint8_t> bytes);

 private:
  template <class Take>
  void forRange(size_t offset, size_t count, Take&& take) const;

  std::vector<std::span<const uint8_t>> parts_;
  std::deque<std::vector<uint8_t>> runs_;
  size_t size_ = 0;
};

class ControlDataSet {
 public:
  // Texts the control would show in a message box.
  using MessageFn = std::function<void(const std::string&)>;

  ControlDataSet();
  ControlDataSet(const ControlDataSet&) = delete;
  ControlDataSet& operator=(const ControlDataSet&) = delete;

  // Also the access members' handler.
  void setMessageHandler(MessageFn handler) {
    access_.setMessageHandler(handler);
    message_ = std::move(handler);
  }
  // Shows `text` through the message handler.
  void notify(const std::string& text) const;

  dicom::DcmCoreState& core() { return core_; }
  const dicom::DcmCoreState& core() const { return core_; }
  dicom::DataSetAccess& access() { return access_; }

  int TransferSyntax() const { return controlSyntaxCode(core_.TransferSyntax); }
  std::span<const uint8_t> FileBytes() const { return fileBytes_; }
  int64_t PixelDataPos() const { return pixelDataPos_; }
  // (0008,0016) of the last loaded or received data set, cut at NUL and stripped.
  const std::string& SopClassUid() const { return sopClassUid_; }
  const std::string& SopInstanceUid() const { return sopInstanceUid_; }

  // 0 loaded, -1 failed. A failed load leaves the data set and its buffer as they were.
  int LoadDicomFile(const std::filesystem::path& path);
  int LoadDicomBuffer(MessageBytes bytes);
  int LoadDicomBuffer(std::span<const uint8_t> bytes) {
    return LoadDicomBuffer(MessageBytes(bytes.begin(), bytes.end()));
  }
  // The data set of a joined C-STORE message from `start`, in the context's transfer syntax.
  int LoadReceivedDataSet(MessageBytes message, size_t start, int controlCode);
  int LoadReceivedDataSet(std::span<const uint8_t> message, size_t start, int controlCode) {
    return LoadReceivedDataSet(MessageBytes(message.begin(), message.end()), start, controlCode);
  }

  // The buffer the last load let go of (the previous message, or the new one when the data set
  // needs none), for the next message to be received into; empty when there is none or it held
  // more than kSpareBytes.
  static constexpr size_t kSpareBytes = size_t{16} << 20;
  MessageBytes takeSpareBuffer() { return std::move(spare_); }

  // Lets go of the data set and of every buffer, and hands the freed memory back to the system
  // (a host done with a large received data set keeps nothing of it).
  void Release();

  // The encoding in the data set's own transfer syntax, or in the native syntax `targetCode` (a
  // control code; 0 for its own) when it is native itself, with group lengths when asked; fails
  // when it cannot be made. The cursor ends on the first element.
  platform::Result<EncodedDataSet> Encode(bool withGroupLengths, int targetCode = 0);
  bool HasGroupLengths() const { return core_.HasGroupLengths; }

  // SaveAsDicomToFile: written atomically with file meta information; 0 or -1.
  int SaveAsDicomToFile(const std::filesystem::path& path, bool withGroupLengths,
                        const SaveMetaSource& meta);
  // The file meta the save writes (preamble, prefix and group 0002), for `encoded`.
  std::vector<uint8_t> BuildSaveMeta(const SaveMetaSource& meta) const;

  // The current element's value into VF when VF's upper bound reaches its length (ReadLong its
  // length, true); an array too small leaves all three as they were; no value: ReadLong -1.
  bool GetNowData(std::vector<uint8_t>& VF, std::u16string& TranSyn, int32_t& ReadLong);

 private:
  struct Parsed;
  int commit(Parsed&& parsed);
  platform::Result<EncodedDataSet> encodeAs(int dicomCode, int dicomTarget, bool withGroupLengths);

  dicom::DcmCoreState core_;
  dicom::DataSetAccess access_{core_};
  MessageBytes fileBytes_;
  MessageBytes spare_;
  int64_t pixelDataPos_ = -1;
  std::string sopClassUid_;
  std::string sopInstanceUid_;
  MessageFn message_;
};

}  // namespace velmora::network
