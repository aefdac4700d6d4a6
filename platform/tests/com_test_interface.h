#pragma once
// The interfaces of the COM test server library.

#include <string>

#include "com/com_types.h"

namespace velmora::platform::test {

class ITestAdder : public IUnknown {
 public:
  static constexpr IID kIid{
      0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xA1, 0x01}};
  virtual HRESULT Add(int32_t a, int32_t b, int32_t* sum) = 0;

 protected:
  ~ITestAdder() = default;
};

class ITestNamed : public IUnknown {
 public:
  static constexpr IID kIid{
      0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xA1, 0x02}};
  virtual HRESULT GetName(std::u16string* name) = 0;

 protected:
  ~ITestNamed() = default;
};

inline constexpr CLSID kTestAdderClassId{
    0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xC1, 0x01}};
// Its factory always fails, as a class whose constructor throws.
inline constexpr CLSID kTestBrokenClassId{
    0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xC1, 0x02}};
// A widget control (IWidgetControl and ITestAdder), served by the widget test library.
inline constexpr CLSID kTestWidgetClassId{
    0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xC1, 0x03}};

}  // namespace velmora::platform::test
