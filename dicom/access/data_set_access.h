#pragma once
// The data set members that the viewer control and the network control both expose: walking
// the element list with its cursor, reading values, reading and changing the file meta
// information, and building and editing the list. Members mirror the automation arguments;
// the trailing result argument is the return value. A member that throws AccessError ends in
// the member's COM error result.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "access_owner.h"
#include "element_list.h"
#include "value_text.h"

namespace velmora::dicom {

class AccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The control's data set and what belongs with it. The Part 10 reader and the loaders fill it.
struct DataSetState {
  std::unique_ptr<TDcmDataSet> DataSet;  // null: no data set
  std::unique_ptr<TFileMeta> FileMeta;   // null: no file meta information at all
  int32_t TransferSyntax = 0;            // TransferSyntaxCode
  std::string TransferSyntaxUID;
  bool HasFileMeta = false;
  bool HasGroupLengths = false;
  int32_t ParseLevel = 0;
  int32_t OpenSeqCount = 0;
};

class DataSetAccess {
 public:
  enum MoveMode : int32_t { kWholeList = 0, kOneLevel = 1 };

  // Starts with no data set and the default file meta information.
  DataSetAccess();

  DataSetState& state() { return state_; }
  const DataSetState& state() const { return state_; }

  void setFrameSource(const FrameSource* frames) { frames_ = frames; }
  void setImageAttributeSource(ImageAttributeSource* image) { image_ = image; }
  void setFileNameDialog(FileNameDialog* dialog) { dialog_ = dialog; }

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

  // File meta information.
  int32_t FindMetaElem(int32_t Tag, std::u16string& VR, int32_t& VL);
  int32_t GetNowMetaElem(std::vector<uint8_t>& VF);
  void GetPreamble(std::vector<uint8_t>& Preamble) const;
  void SetPreamble(std::span<const uint8_t> Preamble);
  bool SetMetaElem(int32_t Tag, std::span<const uint8_t> VF, int32_t VL);

  // Files are written by SaveAsDicom; these two only answer -1.
  int32_t SaveDicom(const std::u16string& FileName);
  int32_t SaveDicomDialog();

  // Building and editing.
  void CreateDcmDataSet();
  void DestroyDcmDataSet();
  bool RemoveNowElem();
  bool InsertElem(int32_t Tag, const std::u16string& VR, int32_t VL, std::span<const uint8_t> VF);

  bool isBigEndian() const { return state_.TransferSyntaxUID == kBigEndianUID; }

 private:
  struct Header {
    int32_t& Tag;
    std::u16string& VR;
    int32_t& VL;
    int32_t& ElemLevel;
  };

  // The data set when it exists and holds elements, else null.
  TDcmDataSet* walkable();
  // The cursor's index, checked against the list; throws when editing left it outside.
  int32_t checkedCursor(const TDcmDataSet& ds) const;
  int32_t goTo(TDcmDataSet& ds, int32_t i, Header h);
  int32_t stayAtEnd(TDcmDataSet& ds, Header h);
  // NextElem (dir +1) and PrevElem (dir -1).
  int32_t step(Header h, int32_t MoveMode, int32_t dir);
  static void putHeader(const TDcmElem& e, Header h);

  int32_t copyPixelData(std::vector<uint8_t>& VF, size_t n) const;
  void setTransferSyntaxUIDMeta(const std::string& uid, const std::string& padded);
  bool insertOrdered(TDcmDataSet& ds, TDcmElem elem, bool isSequence);
  bool updatePixelData(TDcmDataSet& ds, const std::string& vr, int32_t vl);

  DataSetState state_;
  const FrameSource* frames_ = nullptr;
  ImageAttributeSource* image_ = nullptr;
  FileNameDialog* dialog_ = nullptr;
};

}  // namespace velmora::dicom
