// A tiny in-process server for the COM layer's tests.

#include <stdexcept>

#include "com/com_server.h"
#include "com_test_interface.h"

namespace velmora::platform::test {
namespace {

// One object serving both test interfaces; ComObject supplies the reference counting and
// QueryInterface.
class TestAdder final : public ComObject<ITestAdder, ITestNamed> {
 public:
  HRESULT Add(int32_t a, int32_t b, int32_t* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT GetName(std::u16string* name) override {
    if (!name) return E_POINTER;
    *name = u"加法器";
    return S_OK;
  }
};

// Both interfaces derive from IUnknown, so the cast picks one base to make the conversion to
// IUnknown unambiguous.
IUnknown* createAdder() { return static_cast<ITestAdder*>(new TestAdder); }
// The thrown exception becomes E_FAIL in createInstance, as FailuresComeBackAsResults expects.
IUnknown* createBroken() { throw std::runtime_error("cannot create"); }

const ComClassInfo kClasses[] = {
    {kTestAdderClassId, "Velmora test adder", createAdder},
    {kTestBrokenClassId, "Velmora broken test class", createBroken},
};

}  // namespace
}  // namespace velmora::platform::test

// Builds the library's server entry points from kClasses, whose descriptions are what registration
// writes.
VELMORA_COM_SERVER(velmora::platform::test::kClasses)
