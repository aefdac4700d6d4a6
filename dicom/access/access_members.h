#pragma once
// DataSetAccessMembers<Interface, Control>: the data set access members that every control with
// a data set exposes the same way (walking, lookup, values, editing), implemented once over the
// control's DataSetAccess, each through the control's member guard. The members whose behaviour
// differs between controls (GetNowData, FindMetaElem, SetMetaElem) stay with each control.
//
//   class TThing final : public ComObject<DataSetAccessMembers<IThing, TThing>, ...> { ... };
//
// The Control provides:
//   dicom::DataSetAccess& dataSetAccess()
//   platform::MemberGuard& memberGuard()

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com/automation_types.h"
#include "com/com_types.h"
#include "com/member_guard.h"
#include "dicom/access/data_set_access.h"

namespace velmora::dicom {

using namespace platform::automation;
using platform::HRESULT;

// An access member's value as a typed value (no value: Null).
Variant fromAccessValue(const AccessValue& v);
// The bytes of a byte array (or an integer array, low 8 bits each); nullopt for anything else.
std::optional<std::vector<std::uint8_t>> variantBytes(const Variant& v);
// A value that a host passes for an unused array: empty, Null or a number.
bool variantIsUnusedArray(const Variant& v);
// The value bytes a building member reads. Where it reads none (`readsNoValue`: a sequence, an
// item, a delimiter; or a value length of 0) a host may pass Null, Empty or a number for the
// unused array.
std::optional<std::vector<std::uint8_t>> valueBytes(const Variant& VF, std::int32_t VL,
                                                    bool readsNoValue);
// Whether InsertElem with this tag and VR reads no value (a sequence, an item or a delimiter).
bool insertReadsNoValue(std::int32_t tag, const std::u16string& vr);

// The header an access member writes: only when it reaches an element (the VR's sentinel tells).
struct AccessHeader {
  static constexpr char16_t kUnwritten[] = u"\uFFFF";
  std::int32_t Tag = 0;
  std::u16string VR = kUnwritten;
  std::int32_t VL = 0;
  std::int32_t ElemLevel = 0;

  // Into the caller's typed values (Tag may be null); nothing when no element was reached.
  void put(Variant* tag, Variant* vr, Variant* vl, Variant* level) const {
    if (VR == kUnwritten) return;
    if (tag) *tag = Tag;
    *vr = VR;
    *vl = VL;
    *level = ElemLevel;
  }
};

template <class Interface, class Control>
class DataSetAccessMembers : public Interface {
 public:
  HRESULT DataSetExist(Variant* Exist) override {
    if (!Exist) return platform::E_POINTER;
    return guard()([&] { *Exist = access().DataSetExist(); });
  }

  HRESULT GetElemNum(Variant* ElemNum) override {
    if (!ElemNum) return platform::E_POINTER;
    return guard()([&] { *ElemNum = access().GetElemNum(); });
  }

  HRESULT FirstElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                    i32* ElemIndex) override {
    return walk(&DataSetAccess::FirstElem, Tag, VR, VL, ElemLevel, MoveMode, ElemIndex);
  }
  HRESULT NextElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override {
    return walk(&DataSetAccess::NextElem, Tag, VR, VL, ElemLevel, MoveMode, ElemIndex);
  }
  HRESULT PrevElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override {
    return walk(&DataSetAccess::PrevElem, Tag, VR, VL, ElemLevel, MoveMode, ElemIndex);
  }
  HRESULT LastElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override {
    return walk(&DataSetAccess::LastElem, Tag, VR, VL, ElemLevel, MoveMode, ElemIndex);
  }

  HRESULT GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                         i32* ElemIndex) override {
    if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return platform::E_POINTER;
    return guard()([&] {
      AccessHeader h;
      *ElemIndex = access().GetNowElemInfo(h.Tag, h.VR, h.VL, h.ElemLevel);
      h.put(Tag, VR, VL, ElemLevel);
    });
  }

  HRESULT FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                    i32* ElemIndex) override {
    if (!VR || !VL || !ElemLevel || !ElemIndex) return platform::E_POINTER;
    return guard()([&] {
      AccessHeader h;
      *ElemIndex = access().FindByTag(Tag, h.VR, h.VL, h.ElemLevel, MoveMode);
      h.put(nullptr, VR, VL, ElemLevel);
    });
  }

  HRESULT GetNowDataAsString(wstr* VF, i32* ReadLong) override {
    if (!VF || !ReadLong) return platform::E_POINTER;
    return guard()([&] {
      std::u16string text;
      *ReadLong = access().GetNowDataAsString(text);
      if (*ReadLong >= 0) *VF = std::move(text);
    });
  }

  HRESULT GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* Res) override {
    if (!VM || !VF || !Res) return platform::E_POINTER;
    return guard()([&] {
      AccessValue value;
      *Res = access().GetNowDataAs(IndexOfVM, *VM, value);
      if (*Res > 0) *VF = fromAccessValue(value);
    });
  }

  HRESULT MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) override {
    if (!GroupNum || !ElementNum || !Tag) return platform::E_POINTER;
    return guard()([&] { *Tag = DataSetAccess::MakeTag(*GroupNum, *ElementNum); });
  }
  HRESULT MakeGroupTag(i32* TagNum, i16* GroupNum) override {
    if (!TagNum || !GroupNum) return platform::E_POINTER;
    return guard()([&] { *GroupNum = DataSetAccess::MakeGroupTag(*TagNum); });
  }
  HRESULT MakeElementTag(i32* TagNum, i16* ElementNum) override {
    if (!TagNum || !ElementNum) return platform::E_POINTER;
    return guard()([&] { *ElementNum = DataSetAccess::MakeElementTag(*TagNum); });
  }

  HRESULT GetNowMetaElem(Variant* VF, i32* ReadLong) override {
    if (!VF || !ReadLong) return platform::E_POINTER;
    auto* array = std::get_if<std::vector<std::uint8_t>>(VF);
    if (!array) return platform::E_INVALIDARG;
    return guard()([&] { *ReadLong = access().GetNowMetaElem(*array); });
  }

  HRESULT RemoveNowElem(Variant* succeed) override {
    if (!succeed) return platform::E_POINTER;
    return guard()([&] { *succeed = access().RemoveNowElem(); });
  }

  HRESULT InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF, Variant* Res) override {
    if (!Res) return platform::E_POINTER;
    *Res = false;
    const std::optional<std::vector<std::uint8_t>> bytes =
        valueBytes(VF, VL, insertReadsNoValue(Tag, VR));
    if (!bytes) return platform::E_FAIL;
    return guard()([&] { *Res = access().InsertElem(Tag, VR, VL, *bytes); });
  }

 protected:
  DataSetAccessMembers() = default;
  ~DataSetAccessMembers() = default;

 private:
  Control& control() { return static_cast<Control&>(*this); }
  DataSetAccess& access() { return control().dataSetAccess(); }
  platform::MemberGuard& guard() { return control().memberGuard(); }

  using Walk = std::int32_t (DataSetAccess::*)(std::int32_t&, std::u16string&, std::int32_t&,
                                               std::int32_t&, std::int32_t);
  HRESULT walk(Walk member, Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
               i32 MoveMode, i32* ElemIndex) {
    if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return platform::E_POINTER;
    return guard()([&] {
      AccessHeader h;
      *ElemIndex = (access().*member)(h.Tag, h.VR, h.VL, h.ElemLevel, MoveMode);
      h.put(Tag, VR, VL, ElemLevel);
    });
  }
};

}  // namespace velmora::dicom
