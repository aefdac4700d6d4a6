// ActiveForm over a small control: stored properties, the window's own properties, the hooks
// the control sees, null arguments.
#include "qt/active_form.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "com/com_object.h"
#include "qt_test_app.h"

namespace velmora::platform {
namespace {

// An interface on top of IActiveForm with one member of its own, Own, reached through the same
// object as the form members.
class IFormThing : public IActiveForm {
 public:
  static constexpr GUID kIid{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  virtual HRESULT Own(i32* Value) = 0;

 protected:
  // Protected, so the object cannot be deleted through the interface; its lifetime goes through
  // Release.
  ~IFormThing() = default;
};

// ActiveForm reaches the private hooks memberGuard, formChanged and productName through the friend
// declaration; `changed` records each formChanged call in order.
class FormThing final : public ComObject<ActiveForm<IFormThing, FormThing>> {
 public:
  FormThing() : window_(std::make_unique<QWidget>()) { window_->setWindowTitle("Thing"); }
  HRESULT Own(i32* Value) override {
    // The guard runs the body and turns its outcome into the HRESULT, which the test expects to be
    // S_OK.
    return guard_([&] { *Value = 7; });
  }

  QWidget* widget() const { return window_.get(); }
  void dropWindow() { window_.reset(); }
  std::vector<FormProperty> changed;

 private:
  friend ActiveForm<IFormThing, FormThing>;
  MemberGuard& memberGuard() { return guard_; }
  void formChanged(FormProperty which) { changed.push_back(which); }
  const char* productName() const { return "Thing"; }

  MemberGuard guard_;
  std::unique_ptr<QWidget> window_;
};

class ActiveFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  // Each test gets a fresh object, and the destructor releases it through the interface rather
  // than deleting it.
  FormThing* thing = new FormThing;
  IFormThing* form = thing;
  ~ActiveFormTest() override { form->Release(); }
};

TEST_F(ActiveFormTest, StoredPropertiesStartAsAPlainFormAndRoundTrip) {
  OLE_COLOR color = 0;
  EXPECT_EQ(form->get_Color(&color), S_OK);
  // A new form starts silver, at 96 pixels per inch, with no docked clients and proportional print
  // scaling.
  EXPECT_EQ(color, kClSilver);
  i32 ppi = 0, docks = -1;
  form->get_PixelsPerInch(&ppi);
  form->get_VisibleDockClientCount(&docks);
  EXPECT_EQ(ppi, 96);
  EXPECT_EQ(docks, 0);
  TxPrintScale scale = poNone;
  form->get_PrintScale(&scale);
  EXPECT_EQ(scale, poProportional);

  EXPECT_EQ(form->put_HelpFile(u"help.hlp"), S_OK);
  wstr help;
  form->get_HelpFile(&help);
  EXPECT_EQ(help, u"help.hlp");
  form->put_AxBorderStyle(afbRaised);
  TxActiveFormBorderStyle border = afbNone;
  form->get_AxBorderStyle(&border);
  EXPECT_EQ(border, afbRaised);
  OleFont font;
  font.Name = u"Arial";
  form->putref_Font(font);
  OleFont read;
  form->get_Font(&read);
  EXPECT_EQ(read, font);
  form->put_Color(0x123456);
  form->put_Cursor(5);
  // Only Font, Color and Cursor reach formChanged; HelpFile and AxBorderStyle are stored without
  // notice.
  EXPECT_EQ(thing->changed, (std::vector<FormProperty>{FormProperty::Font, FormProperty::Color,
                                                       FormProperty::Cursor}));
  i32 own = 0;
  EXPECT_EQ(form->Own(&own), S_OK);
  EXPECT_EQ(own, 7);
}

TEST_F(ActiveFormTest, VisibleEnabledAndCaptionAreTheWindows) {
  wstr caption;
  form->get_Caption(&caption);
  EXPECT_EQ(caption, u"Thing");
  form->put_Caption(u"标题");
  EXPECT_EQ(thing->widget()->windowTitle(), QString::fromUtf8("标题"));
  form->put_Enabled(false);
  EXPECT_FALSE(thing->widget()->isEnabled());
  form->put_Visible(true);
  bool visible = false;
  form->get_Visible(&visible);
  EXPECT_TRUE(visible);

  thing->dropWindow();  // without a window: false, empty, nothing to set
  // With the window gone, put_Visible still succeeds, while get_Visible reads false and the
  // caption reads empty.
  EXPECT_EQ(form->put_Visible(true), S_OK);
  form->get_Visible(&visible);
  EXPECT_FALSE(visible);
  form->get_Caption(&caption);
  EXPECT_EQ(caption, u"");
}

// Each getter checks its out pointer before writing and returns E_POINTER for null.
TEST_F(ActiveFormTest, NullArgumentsAreRefused) {
  EXPECT_EQ(form->get_Visible(nullptr), E_POINTER);
  EXPECT_EQ(form->get_Caption(nullptr), E_POINTER);
  EXPECT_EQ(form->get_Font(nullptr), E_POINTER);
  EXPECT_EQ(form->get_Cursor(nullptr), E_POINTER);
  EXPECT_EQ(form->get_VisibleDockClientCount(nullptr), E_POINTER);
}

}  // namespace
}  // namespace velmora::platform
