#pragma once
// ActiveForm<Interface, Control>: the standard form properties and the about box of
// IActiveForm, implemented once for every control. Visible, Enabled and Caption pass through to
// the control's widget; the others are stored for the host. Every member runs through the
// control's member guard.
//
//   class TThing final : public ComObject<ActiveForm<IThing, TThing>, ...> { ... };
//
// The Control provides:
//   QWidget* widget() const                  its window (null once it is gone)
//   platform::MemberGuard& memberGuard()     the guard of its members
//   void formChanged(FormProperty)           after a put of Color, Font or Cursor
//   const char* productName() const          the about box's title ("Sorvane")

#include <QString>
#include <QWidget>

#include "com/iactive_form.h"
#include "com/member_guard.h"
#include "qt/about_box.h"

namespace velmora::platform {

// The stored properties of a form (creation values of a plain active form).
struct ActiveFormProperties {
  bool AutoScroll = false;
  bool AutoSize = false;
  TxActiveFormBorderStyle AxBorderStyle = afbNone;
  OLE_COLOR Color = kClSilver;
  OleFont Font;
  bool KeyPreview = false;
  i32 PixelsPerInch = 96;
  TxPrintScale PrintScale = poProportional;
  bool Scaled = true;
  bool DropTarget = false;
  wstr HelpFile;
  bool DoubleBuffered = false;
  i16 Cursor = 0;
  bool Active = false;
};

enum class FormProperty { Color, Font, Cursor };

template <class Interface, class Control>
class ActiveForm : public Interface {
 public:
  HRESULT get_Visible(bool* Value) override {
    return get(Value, [&] { return window() && !window()->isHidden(); });
  }
  HRESULT put_Visible(bool Value) override {
    return guard()([&] {
      if (window()) window()->setVisible(Value);
    });
  }
  HRESULT get_Enabled(bool* Value) override {
    return get(Value, [&] { return window() && window()->isEnabled(); });
  }
  HRESULT put_Enabled(bool Value) override {
    return guard()([&] {
      if (window()) window()->setEnabled(Value);
    });
  }
  HRESULT get_Caption(wstr* Value) override {
    return get(Value, [&] { return window() ? window()->windowTitle().toStdU16String() : wstr(); });
  }
  HRESULT put_Caption(const wstr& Value) override {
    return guard()([&] {
      if (window()) window()->setWindowTitle(QString::fromStdU16String(Value));
    });
  }
  HRESULT get_Color(OLE_COLOR* Value) override {
    return get(Value, [&] { return form_.Color; });
  }
  HRESULT put_Color(OLE_COLOR Value) override {
    return put(form_.Color, Value, FormProperty::Color);
  }
  HRESULT get_Font(OleFont* Value) override {
    return get(Value, [&] { return form_.Font; });
  }
  HRESULT put_Font(const OleFont& Value) override {
    return put(form_.Font, Value, FormProperty::Font);
  }
  HRESULT putref_Font(const OleFont& Value) override { return put_Font(Value); }
  HRESULT get_Cursor(i16* Value) override {
    return get(Value, [&] { return form_.Cursor; });
  }
  HRESULT put_Cursor(i16 Value) override { return put(form_.Cursor, Value, FormProperty::Cursor); }
  HRESULT get_Active(bool* Value) override {
    return get(Value, [&] { return form_.Active; });
  }
  HRESULT get_VisibleDockClientCount(i32* Value) override {
    return get(Value, [] { return i32{0}; });
  }

#define VELMORA_FORM_PROPERTY(Name, Type)          \
  HRESULT get_##Name(Type* Value) override {       \
    return get(Value, [&] { return form_.Name; }); \
  }                                                \
  HRESULT put_##Name(Type Value) override { return put(form_.Name, Value); }
  VELMORA_FORM_PROPERTY(AutoScroll, bool)
  VELMORA_FORM_PROPERTY(AutoSize, bool)
  VELMORA_FORM_PROPERTY(AxBorderStyle, TxActiveFormBorderStyle)
  VELMORA_FORM_PROPERTY(KeyPreview, bool)
  VELMORA_FORM_PROPERTY(PixelsPerInch, i32)
  VELMORA_FORM_PROPERTY(PrintScale, TxPrintScale)
  VELMORA_FORM_PROPERTY(Scaled, bool)
  VELMORA_FORM_PROPERTY(DropTarget, bool)
  VELMORA_FORM_PROPERTY(DoubleBuffered, bool)
#undef VELMORA_FORM_PROPERTY
  HRESULT get_HelpFile(wstr* Value) override {
    return get(Value, [&] { return form_.HelpFile; });
  }
  HRESULT put_HelpFile(const wstr& Value) override { return put(form_.HelpFile, Value); }

  // The about box, modal, freed when it closes.
  HRESULT AboutBox() override {
    return guard()([&] {
      showAboutBox(aboutBoxSettings(QString::fromUtf8(control().productName())), window());
    });
  }

 protected:
  ActiveForm() = default;
  ~ActiveForm() = default;

  ActiveFormProperties form_;

 private:
  Control& control() { return static_cast<Control&>(*this); }
  QWidget* window() { return control().widget(); }
  MemberGuard& guard() { return control().memberGuard(); }

  template <class T, class Read>
  HRESULT get(T* Value, Read&& read) {
    if (!Value) return E_POINTER;
    return guard()([&] { *Value = read(); });
  }
  template <class T>
  HRESULT put(T& field, const T& Value) {
    return guard()([&] { field = Value; });
  }
  template <class T>
  HRESULT put(T& field, const T& Value, FormProperty which) {
    return guard()([&] {
      field = Value;
      control().formChanged(which);
    });
  }
};

}  // namespace velmora::platform
