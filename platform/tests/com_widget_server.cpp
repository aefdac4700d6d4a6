// A tiny control library for the component host's tests: a widget control that also adds.

#include <QLabel>
#include <QPointer>

#include "com/com_server.h"
#include "com_test_interface.h"
#include "qt/component_host.h"

namespace velmora::platform::test {
namespace {

// A control that can also be queried for ITestAdder, so the component host's query can be tested.
class TestWidgetControl final : public ComObject<IWidgetControl, ITestAdder> {
 public:
  // QPointer turns null once Qt has deleted the widget, for example along with its parent, so this
  // deletes it only if it still exists.
  ~TestWidgetControl() override { delete widget_.data(); }

  // The first call makes the label under parent. Later calls only reparent that same label, so a
  // control never has more than one widget, and the caller does not own it.
  HRESULT CreateWidget(QWidget* parent, QWidget** widget) override {
    if (!widget) return E_POINTER;
    if (!widget_) {
      widget_ = new QLabel(QString::fromUtf8("测试控件"), parent);
      widget_->setObjectName("TestWidgetControl");
    } else {
      widget_->setParent(parent);
    }
    *widget = widget_;
    return S_OK;
  }

  HRESULT Add(int32_t a, int32_t b, int32_t* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }

 private:
  QPointer<QWidget> widget_;
};

// Casting through IWidgetControl picks one IUnknown base from the two interfaces.
IUnknown* createControl() { return static_cast<IWidgetControl*>(new TestWidgetControl); }

const ComClassInfo kClasses[] = {
    {kTestWidgetClassId, "Velmora test widget control", createControl}};

}  // namespace
}  // namespace velmora::platform::test

VELMORA_COM_SERVER(velmora::platform::test::kClasses)
