#pragma once
// The data set members that the viewer control and the network control both expose: walking
// the element list with its cursor, reading values, reading and changing the file meta
// information, and building and editing the list. They work on the control's DcmCoreState.
// Members mirror the automation arguments; the trailing result argument is the return value.
// A member that throws AccessError ends in the member's COM error result.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "dicom/access/access_owner.h"
#include "dicom/access/value_text.h"
#include "dicom/core/dcm_core_state.h"

namespace velmora::dicom {

class AccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataSetAccess {
 public:
  enum MoveMode : int32_t { kWholeList = 0, kOneLevel = 1 };

  // Works on `core`, which must outlive the access object. The frames default to the core's
  // frame list.
  explicit DataSetAccess(DcmCoreState& core);
  DataSetAccess(const DataSetAccess&) = delete;
  DataSetAccess& operator=(const DataSetAccess&) = delete;

  DcmCoreState& core() { return core_; }
  const DcmCoreState& core() const { return core_; }
  // Where the texts go that the control shows in a message box (none until the control sets it).
  using MessageFn = std::function<void(const std::string&)>;
  void setMessageHandler(MessageFn handler) { message_ = std::move(handler); }
  // Sequences and items opened by InsertElem and not yet closed. Survives loads.
  int32_t OpenSeqCount() const { return openSeqCount_; }

  // nullptr: the control has no frames at all.
  void setFrameSource(const FrameSource* frames) { frames_ = frames; }
  // Without one, CreateDcmDataSet takes the geometry the core keeps and the cached values
  // answer nothing.
  void setImageAttributeSource(ImageAttributeSource* image) { image_ = image; }

  // Navigation and lookup. Walking members return ElemIndex.
  bool DataSetExist() const;
  int32_t GetElemNum() const;
  void GetFileInfo(std::u16string& TranSyn, bool& IsHaveMeta, bool& IsHaveGroup) const;
  int32_t FirstElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                    int32_t MoveMode);
  int32_t NextElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                   int32_t MoveMode);
  int32_t PrevElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                   int32_t MoveMode);
  int32_t LastElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                   int32_t MoveMode);
  int32_t GetNowElemInfo(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel);
  // `Tag` is an input here; VR, VL and ElemLevel get the header of the element found.
  int32_t FindByTag(int32_t Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                    int32_t MoveMode);
  // Returns IsHaveFound.
  bool FindByIndex(int32_t Index, int32_t& Tag, std::u16string& VR, int32_t& VL,
                   int32_t& ElemLevel);
  static int32_t MakeTag(int32_t GroupNum, int32_t ElementNum);
  static int16_t MakeGroupTag(int32_t TagNum);
  static int16_t MakeElementTag(int32_t TagNum);

  // Values. `VF` arrays are the caller's: their size is the array's length.
  int32_t GetNowData(std::vector<uint8_t>& VF, std::u16string& TranSyn);
  int32_t GetNowDataAsString(std::u16string& VF);
  int32_t GetNowDataAs(int32_t IndexOfVM, int32_t& VM, AccessValue& VF);
  AccessValue GetValueAsString(int32_t DcmTag) const;
  int32_t GetValueAsInt(int32_t DcmTag) const;

  // File meta information. The control always holds a meta (the default one until a file
  // with meta information is read), so these always answer from it.
  int32_t FindMetaElem(int32_t Tag, std::u16string& VR, int32_t& VL);
  int32_t GetNowMetaElem(std::vector<uint8_t>& VF);
  void GetPreamble(std::vector<uint8_t>& Preamble) const;
  void SetPreamble(std::span<const uint8_t> Preamble);
  bool SetMetaElem(int32_t Tag, std::span<const uint8_t> VF, int32_t VL);

  // Files are written by SaveAsDicom; these two only answer -1. The dialog is the process's
  // save dialog (platform::fileDialogs()).
  int32_t SaveDicom(const std::u16string& FileName);
  int32_t SaveDicomDialog();

  // Building and editing.
  void CreateDcmDataSet();
  void DestroyDcmDataSet();
  bool RemoveNowElem();
  bool InsertElem(int32_t Tag, const std::u16string& VR, int32_t VL, std::span<const uint8_t> VF);

  // Values of the data set are big endian (explicit VR big endian).
  bool isBigEndian() const;

 private:
  MessageFn message_;
  struct Header {
    int32_t& Tag;
    std::u16string& VR;
    int32_t& VL;
    int32_t& ElemLevel;
  };

  class CoreFrames : public FrameSource {
   public:
    explicit CoreFrames(const DcmCoreState& core) : core_(core) {}
    size_t frameCount() const override { return core_.FrameList.size(); }
    std::span<const uint8_t> frameBytes(size_t i) const override { return core_.FrameList.at(i); }

   private:
    const DcmCoreState& core_;
  };

  // The data set when it exists and holds elements, else null.
  TDcmDataSet* walkable();
  // The cursor's index, checked against the list; throws when editing left it outside.
  static int32_t checkedCursor(const TDcmElemList& list);
  static int32_t goTo(TDcmDataSet& ds, int32_t i, Header h);
  static int32_t stayAtEnd(TDcmDataSet& ds, Header h);
  static void putHeader(const TDcmElem& e, Header h);
  // NextElem (dir +1) and PrevElem (dir -1).
  int32_t step(Header h, int32_t MoveMode, int32_t dir);

  int32_t copyPixelData(std::vector<uint8_t>& VF, size_t n) const;
  ImageAttributes imageAttributes() const;
  bool insertOrdered(TDcmDataSet& ds, TDcmElem elem, bool isSequence);
  bool updatePixelData(TDcmDataSet& ds, const std::string& vr, int32_t vl);

  DcmCoreState& core_;
  CoreFrames coreFrames_;
  const FrameSource* frames_;
  ImageAttributeSource* image_ = nullptr;
  int32_t openSeqCount_ = 0;
};

}  // namespace velmora::dicom
