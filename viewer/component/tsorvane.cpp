#include "viewer/component/tsorvane.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/desktop_services.h"
#include "core/gbk_text.h"
#include "core/message_sink.h"
#include "dicom/access/ansi_text.h"
#include "dicom/writer/dcm_writer.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/raw_frames.h"
#include "viewer/widget/progress_window.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;
using platform::E_POINTER;
using platform::S_OK;

namespace {

constexpr int kCursorDefault = 0;
constexpr int kCursorMove = 5;
constexpr int kCursorMagnify = 6;
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
constexpr const char* kOpenDialogFilter =
    "所有文件 (*.*);;DICOM文件 (*.dcm);;BMP文件 (*.bmp);;JPEG文件 (*.jpg)";

QColor qColorOf(OLE_COLOR color) {
  const PaletteEntry e = entryOfColorRef(color);
  return QColor(e.red, e.green, e.blue);
}

// The VCL cursor numbers a host may pass, as Qt cursor shapes.
Qt::CursorShape cursorShapeOf(int number) {
  switch (number) {
    case -2:
      return Qt::ArrowCursor;
    case -3:
      return Qt::CrossCursor;
    case -4:
      return Qt::IBeamCursor;
    case -6:
      return Qt::SizeBDiagCursor;
    case -7:
      return Qt::SizeVerCursor;
    case -8:
      return Qt::SizeFDiagCursor;
    case -9:
      return Qt::SizeHorCursor;
    case -10:
      return Qt::UpArrowCursor;
    case -11:
      return Qt::WaitCursor;
    case -12:
      return Qt::DragMoveCursor;
    case -13:
    case -18:
      return Qt::ForbiddenCursor;
    case -14:
      return Qt::SplitHCursor;
    case -15:
      return Qt::SplitVCursor;
    case -16:
      return Qt::DragCopyCursor;
    case -17:
      return Qt::BusyCursor;
    case -19:
      return Qt::BusyCursor;
    case -20:
      return Qt::WhatsThisCursor;
    case -21:
      return Qt::PointingHandCursor;
    case -22:
      return Qt::SizeAllCursor;
    case kCursorMove:
      return Qt::SizeAllCursor;
    case kCursorMagnify:
      return Qt::CrossCursor;
    default:
      return Qt::ArrowCursor;
  }
}

bool variantAsBool(const Variant& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const std::int32_t* i = std::get_if<std::int32_t>(&v)) return *i != 0;
  if (const double* d = std::get_if<double>(&v)) return *d != 0.0;
  if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
    const std::string t = platform::utf16ToUtf8(*s, platform::TextErrorMode::Replace);
    return !(t.empty() || t == "0" || t == "false" || t == "False" || t == "FALSE");
  }
  return false;
}

// The bytes of a byte array (or integer array, low 8 bits each); an error for anything else.
std::vector<std::uint8_t> variantBytes(const Variant& v) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v)) return *bytes;
  if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&v)) {
    std::vector<std::uint8_t> out(ints->size());
    std::transform(ints->begin(), ints->end(), out.begin(),
                   [](std::int32_t i) { return static_cast<std::uint8_t>(i); });
    return out;
  }
  throw std::invalid_argument("not an array");
}

// The value argument of InsertElem and SetMetaElem: an array's bytes; Empty, Null or an integer
// (what hosts pass for an unused array) gives no bytes, which is enough where none are read.
std::vector<std::uint8_t> valueArgBytes(const Variant& v) {
  if (std::holds_alternative<std::monostate>(v) || std::holds_alternative<VariantNull>(v) ||
      std::holds_alternative<std::int32_t>(v)) {
    return {};
  }
  return variantBytes(v);
}

Variant fromAccessValue(const dicom::AccessValue& v) {
  return std::visit(
      [](const auto& x) -> Variant {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return VariantNull{};
        else
          return x;
      },
      v);
}

}  // namespace

IUnknown* createSorvane() { return static_cast<ISorvane*>(new TSorvane); }

// ---- creation and destruction ---------------------------------------------------------------

TSorvane::TSorvane() {
  if (!QApplication::instance())
    throw std::runtime_error("the viewer control needs a QApplication");
  access_.setImageAttributeSource(&cached_);
  widget_ = new SorvaneWidget(this);
  widget_->setWindowTitle(QStringLiteral("Sorvane"));
  widget_->resize(kDefaultWidth, kDefaultHeight);
  view_.screen.resize(kDefaultWidth, kDefaultHeight, 1);
  // Creation values that differ from the reset ones.
  image_.Fields.SamplesPerPixel = 0;
  image_.Fields.NumberOfFrames = 0;
  image_.Fields.LargestPixel = 0;
  image_.Fields.SmallestPixel = 0;
}

TSorvane::~TSorvane() {
  if (EventSink) EventSink->OnDestroy();
  if (widget_) {
    widget_->detachClient();
    delete widget_.data();
  }
  if (EventSink) std::exchange(EventSink, nullptr)->Release();
}

HRESULT TSorvane::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!widget_) return platform::E_UNEXPECTED;
  widget_->setParent(parent);
  *widget = widget_.data();
  return S_OK;
}

HRESULT TSorvane::SetEventSink(ISorvaneEvents* sink) {
  if (sink) sink->AddRef();
  if (EventSink) EventSink->Release();
  EventSink = sink;
  return S_OK;
}

// ---- the image, its reset and its display -----------------------------------------------------

ClientSize TSorvane::clientSize() const {
  if (!widget_) return {};
  return {widget_->width(), widget_->height()};
}

FrameView TSorvane::currentFrame() const { return image_.currentFrame(); }

void TSorvane::resetView() {
  geometry_.Zoom = 1.0;
  ToolIndex = 0;
  PaletteActive = false;
  palette_ = grayPalette();
  view_.imageBitmap.resize(0, 0, 1);
  setPaintBoxCursor(kCursorDefault);
}

void TSorvane::ResetImage() {
  viewer::ResetImage(image_);
  resetView();
}

void TSorvane::ComputePixelMinMax() { viewer::ComputePixelMinMax(image_); }

int TSorvane::SetupDisplay(i32 DisplayMode) {
  if (image_.Fields.Rows == 0 || image_.Fields.Columns == 0) return -1;
  setPaintBoxCursor(kCursorMove);
  int result = -1;
  try {
    result = SetupImageWindow(image_);
    if (image_.Fields.SamplesPerPixel == 1) palette_ = grayPalette();
    const ClientSize client = clientSize();
    switch (DisplayMode) {
      case 0:
      case 2:
        centreViewGeometry(geometry_, image_.Fields.Columns, image_.Fields.Rows, client);
        break;
      case 1:
      case 3:
        if (auto zoom = fitZoom(image_.Fields.Columns, image_.Fields.Rows, client))
          geometry_.Zoom = *zoom;
        break;
      default:
        BuildViewBitmap();
        return -1;
    }
    BuildViewBitmap();
    if (DisplayMode == 0 || DisplayMode == 1) SetGrayWidthCenter();
  } catch (...) {
    ResetImage();
    repaint();
    return -1;
  }
  return result;
}

void TSorvane::BuildViewBitmap() {
  const ClientSize client = clientSize();
  if (!buildViewGeometry(geometry_, image_.Fields.Columns, image_.Fields.Rows, client)) return;
  // The screen keeps the last rendering until the next render, as a bitmap keeps its pixels
  // when its size does not change (members that skip the render show it).
  ViewImage kept = view_.screen;
  if (!prepareViewPixels(currentFrame(), geometry_, client, view_))
    view_.screen.resize(client.width, client.height, std::max(image_.Fields.SamplesPerPixel, 1));
  if (kept.width() == view_.screen.width() && kept.height() == view_.screen.height() &&
      kept.samplesPerPixel() == view_.screen.samplesPerPixel())
    view_.screen = std::move(kept);
}

void TSorvane::SetGrayWidthCenter() {
  if (image_.ImageKind == kNoImage) return;
  const FrameView frame = currentFrame();
  if (!frame.valid()) return;
  ViewLook look;
  look.window = {image_.Fields.WindowWidth, image_.Fields.WindowCenter};
  look.monochrome1 = isMonochrome1(image_.Fields.Photometric);
  look.paletteActive = PaletteActive;
  if (!renderViewPixels(frame, geometry_, look, view_) && geometry_.Zoom > 1.0)
    platform::showMessage("Error in SetGrayWidthCenter");
  repaint();
}

void TSorvane::repaint() {
  if (widget_) widget_->update();
}

void TSorvane::setPaintBoxCursor(int cursorNumber) {
  if (widget_) widget_->setCursor(QCursor(cursorShapeOf(cursorNumber)));
}

void TSorvane::FillGlbParam(TGlbParam& param) const {
  GlbImageState image;
  image.frame = currentFrame();
  image.RescaleIntercept = image_.Fields.RescaleIntercept;
  image.RescaleSlope = image_.Fields.RescaleSlope;
  image.PixelPaddingValue = image_.Fields.PixelPaddingValue;
  image.Modality = dicom::wideToAnsi(image_.Texts.Modality);
  param = fillGlbParam(nullptr, geometry_, image);
  // The record names the image as the control keeps it, also while no frame is shown.
  param.Columns = image_.Fields.Columns;
  param.Rows = image_.Fields.Rows;
  param.BitsAllocated = image_.Fields.BitsAllocated;
  param.SamplesPerPixel = image_.Fields.SamplesPerPixel;
  param.PixelRepresentation = image_.Fields.PixelRepresentation;
}

// ---- painting ---------------------------------------------------------------------------------

void TSorvane::paintSurface(QImage& surface) {
  const ViewImage& screen = view_.screen;
  const bool showImage = hasImage() && !image_.Core.FrameList.empty() && !screen.empty() &&
                         screen.width() == surface.width() && screen.height() == surface.height();
  if (showImage) {
    PixelPlane plane = view_.screen.plane();
    FillOutsideImage(plane, geometry_.ViewLeft, geometry_.ViewTop, geometry_.ViewWidth,
                     geometry_.ViewHeight, 0);
    auto* bits = reinterpret_cast<std::uint32_t*>(surface.bits());
    const std::size_t stride = static_cast<std::size_t>(surface.bytesPerLine()) / 4;
    if (!expandToRgb32(plane, palette_, {bits, stride * static_cast<std::size_t>(surface.height())},
                       stride))
      surface.fill(qColorOf(Color));
  } else {
    surface.fill(qColorOf(Color));
  }
  DrawViewBorder(surface);
}

void TSorvane::DrawViewBorder(QImage& surface) const {
  const auto line = viewBorderPolyline(ImageFrameWidth, {surface.width(), surface.height()});
  if (!line) return;
  QPainter painter(&surface);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(qColorOf(ImageFrameColor), ImageFrameWidth, Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
  QPoint points[5];
  for (int i = 0; i < 5; ++i) points[i] = QPoint(line->points[i].x, line->points[i].y);
  painter.drawPolyline(points, 5);
}

void TSorvane::widgetPainted() {
  if (EventSink) EventSink->OnPaint();
}

void TSorvane::widgetResized() {
  // WM_SIZE: re-apply the zoom so the view follows the new client size.
  ZoomSet(geometry_.Zoom);
}

// ---- events -----------------------------------------------------------------------------------

void TSorvane::widgetMouseDown(int button, int shift, int x, int y) {
  const Point image = hasImage() ? imagePixelAt(mappingOf(geometry_), x, y) : Point{};
  if (EventSink) EventSink->OnMouseDown(button, shift, x, y, image.x, image.y);
  if (button == 1) LeftDown = true;
  DownX = x;
  DownY = y;
}

void TSorvane::widgetMouseMove(int shift, int x, int y) {
  if (EventSink) {
    Point image;
    std::int32_t value = 0;
    if (hasImage()) {
      image = imagePixelAt(mappingOf(geometry_), x, y);
      value = imageValueAt(currentFrame(), image.x, image.y, image_.Fields.RescaleSlope,
                           image_.Fields.RescaleIntercept);
    }
    EventSink->OnMouseMove(shift, x, y, image.x, image.y, value);
  }
  DownX = x;
  DownY = y;
}

void TSorvane::widgetMouseUp(int button, int shift, int x, int y) {
  if (button == 1) LeftDown = false;
  if (!EventSink) return;
  const Point image = hasImage() ? imagePixelAt(mappingOf(geometry_), x, y) : Point{};
  std::int32_t b = button, s = shift, px = x, py = y;  // what the sink writes back is not used
  EventSink->OnMouseUp(&b, &s, &px, &py, image.x, image.y);
}

void TSorvane::widgetClick() {
  if (EventSink) EventSink->OnClick();
}

void TSorvane::widgetDblClick() {
  if (EventSink) EventSink->OnDblClick();
}

void TSorvane::widgetKeyPress(std::int16_t& key) {
  if (!EventSink) return;
  std::int16_t value = static_cast<std::int16_t>(key & 0xFF);
  EventSink->OnKeyPress(&value);
  key = static_cast<std::int16_t>(value & 0xFF);
}

void TSorvane::widgetActivated(bool active) {
  Active = active;
  if (!EventSink) return;
  if (active)
    EventSink->OnActivate();
  else
    EventSink->OnDeactivate();
}

// ---- standard form properties -----------------------------------------------------------------

#define VELMORA_GET(field)      \
  if (!Value) return E_POINTER; \
  *Value = field;               \
  return S_OK

HRESULT TSorvane::get_Visible(bool* Value) { VELMORA_GET(widget_ && !widget_->isHidden()); }
HRESULT TSorvane::put_Visible(bool Value) {
  if (widget_) widget_->setVisible(Value);
  return S_OK;
}
HRESULT TSorvane::get_AutoScroll(bool* Value) { VELMORA_GET(AutoScroll); }
HRESULT TSorvane::put_AutoScroll(bool Value) {
  AutoScroll = Value;
  return S_OK;
}
HRESULT TSorvane::get_AutoSize(bool* Value) { VELMORA_GET(AutoSize); }
HRESULT TSorvane::put_AutoSize(bool Value) {
  AutoSize = Value;
  return S_OK;
}
HRESULT TSorvane::get_AxBorderStyle(TxActiveFormBorderStyle* Value) { VELMORA_GET(AxBorderStyle); }
HRESULT TSorvane::put_AxBorderStyle(TxActiveFormBorderStyle Value) {
  AxBorderStyle = Value;
  return S_OK;
}
HRESULT TSorvane::get_Caption(wstr* Value) {
  VELMORA_GET(widget_ ? widget_->windowTitle().toStdU16String() : std::u16string());
}
HRESULT TSorvane::put_Caption(const wstr& Value) {
  if (widget_) widget_->setWindowTitle(QString::fromStdU16String(Value));
  return S_OK;
}
HRESULT TSorvane::get_Color(OLE_COLOR* Value) { VELMORA_GET(Color); }
HRESULT TSorvane::put_Color(OLE_COLOR Value) {
  Color = Value & 0x00FFFFFF;
  repaint();
  return S_OK;
}
HRESULT TSorvane::get_Font(OleFont* Value) { VELMORA_GET(Font); }
HRESULT TSorvane::put_Font(const OleFont& Value) {
  Font = Value;
  if (widget_) {
    QFont font(QString::fromStdU16String(Value.Name));
    if (Value.Height < 0) font.setPixelSize(-Value.Height);
    font.setBold(Value.Bold);
    font.setItalic(Value.Italic);
    font.setUnderline(Value.Underline);
    font.setStrikeOut(Value.Strikethrough);
    widget_->setFont(font);
  }
  return S_OK;
}
HRESULT TSorvane::putref_Font(const OleFont& Value) { return put_Font(Value); }
HRESULT TSorvane::get_KeyPreview(bool* Value) { VELMORA_GET(KeyPreview); }
HRESULT TSorvane::put_KeyPreview(bool Value) {
  KeyPreview = Value;
  return S_OK;
}
HRESULT TSorvane::get_PixelsPerInch(i32* Value) { VELMORA_GET(PixelsPerInch); }
HRESULT TSorvane::put_PixelsPerInch(i32 Value) {
  PixelsPerInch = Value;
  return S_OK;
}
HRESULT TSorvane::get_PrintScale(TxPrintScale* Value) { VELMORA_GET(PrintScale); }
HRESULT TSorvane::put_PrintScale(TxPrintScale Value) {
  PrintScale = Value;
  return S_OK;
}
HRESULT TSorvane::get_Scaled(bool* Value) { VELMORA_GET(Scaled); }
HRESULT TSorvane::put_Scaled(bool Value) {
  Scaled = Value;
  return S_OK;
}
HRESULT TSorvane::get_Active(bool* Value) { VELMORA_GET(Active); }
HRESULT TSorvane::get_DropTarget(bool* Value) { VELMORA_GET(DropTarget); }
HRESULT TSorvane::put_DropTarget(bool Value) {
  DropTarget = Value;
  return S_OK;
}
HRESULT TSorvane::get_HelpFile(wstr* Value) { VELMORA_GET(HelpFile); }
HRESULT TSorvane::put_HelpFile(const wstr& Value) {
  HelpFile = Value;
  return S_OK;
}
HRESULT TSorvane::get_DoubleBuffered(bool* Value) { VELMORA_GET(DoubleBuffered); }
HRESULT TSorvane::put_DoubleBuffered(bool Value) {
  DoubleBuffered = Value;
  return S_OK;
}
HRESULT TSorvane::get_VisibleDockClientCount(i32* Value) { VELMORA_GET(0); }
HRESULT TSorvane::get_Enabled(bool* Value) { VELMORA_GET(widget_ && widget_->isEnabled()); }
HRESULT TSorvane::put_Enabled(bool Value) {
  if (widget_) widget_->setEnabled(Value);
  return S_OK;
}
HRESULT TSorvane::get_Cursor(i16* Value) { VELMORA_GET(Cursor); }
HRESULT TSorvane::put_Cursor(i16 Value) {
  Cursor = Value;
  setPaintBoxCursor(Value);
  return S_OK;
}

HRESULT TSorvane::get_ImageType(i32* Value) { VELMORA_GET(image_.ImageKind); }
HRESULT TSorvane::get_ImageWidth(i32* Value) { VELMORA_GET(image_.Fields.Columns); }
HRESULT TSorvane::get_ImageHeight(i32* Value) { VELMORA_GET(image_.Fields.Rows); }
HRESULT TSorvane::get_Index(i32* Value) { VELMORA_GET(static_cast<i32>(Index)); }
HRESULT TSorvane::put_Index(i32 Value) {
  Index = static_cast<std::uint32_t>(Value);
  return S_OK;
}
HRESULT TSorvane::get_ImageFrameColor(OLE_COLOR* Value) { VELMORA_GET(ImageFrameColor); }
HRESULT TSorvane::put_ImageFrameColor(OLE_COLOR Value) {
  ImageFrameColor = Value & 0x00FFFFFF;
  if (widget_) {
    DrawViewBorder(widget_->surface());
    widget_->update();
  }
  return S_OK;
}
HRESULT TSorvane::get_ImageFrameWidth(i32* Value) { VELMORA_GET(ImageFrameWidth); }
HRESULT TSorvane::put_ImageFrameWidth(i32 Value) {
  ImageFrameWidth = Value;
  repaint();
  return S_OK;
}
HRESULT TSorvane::get_BitsPerpixel(i32* Value) {
  VELMORA_GET(image_.Fields.BitsAllocated * image_.Fields.SamplesPerPixel);
}
HRESULT TSorvane::get_ToolIndex(i32* Value) { VELMORA_GET(ToolIndex); }

#undef VELMORA_GET

// ---- window, zoom and frames ------------------------------------------------------------------

HRESULT TSorvane::SetWindowWidthCenter(float Width, float Center) {
  image_.Fields.WindowWidth = Width;
  image_.Fields.WindowCenter = Center;
  SetGrayWidthCenter();
  return S_OK;
}

HRESULT TSorvane::GetWindowWidthCenter(double* Width, double* Center) {
  if (!Width || !Center) return E_POINTER;
  *Width = image_.Fields.WindowWidth;
  *Center = image_.Fields.WindowCenter;
  return S_OK;
}

HRESULT TSorvane::ZoomSet(double Amp) {
  const auto zoom = acceptZoom(Amp);
  if (!zoom || image_.Fields.Columns == 0 || image_.Fields.Rows == 0) return S_OK;
  geometry_.Zoom = *zoom;
  BuildViewBitmap();
  SetGrayWidthCenter();
  return S_OK;
}

HRESULT TSorvane::ZoomGet(double* Amp) {
  if (!Amp) return E_POINTER;
  *Amp = geometry_.Zoom;
  return S_OK;
}

HRESULT TSorvane::SetFit(i32 Mode) {
  if (image_.Fields.Columns == 0 || image_.Fields.Rows == 0) return S_OK;
  if (Mode == 0) {
    geometry_.Zoom = 1.0;
  } else if (Mode == 1) {
    if (auto zoom = fitZoom(image_.Fields.Columns, image_.Fields.Rows, clientSize()))
      geometry_.Zoom = *zoom;
  }
  return ZoomSet(geometry_.Zoom);
}

HRESULT TSorvane::ZoomSetEx(double Amp, i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = -1;
  const auto zoom = acceptZoom(Amp);
  if (!zoom || image_.Fields.Columns == 0 || image_.Fields.Rows == 0) return S_OK;
  try {
    geometry_.Zoom = *zoom;
    BuildViewBitmap();
    if (DisplayMode == 0)
      SetGrayWidthCenter();
    else
      repaint();
    *Res = 0;
  } catch (...) {
    *Res = -1;
  }
  return S_OK;
}

HRESULT TSorvane::SetFitEx(i32 Mode, i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = -1;
  if (image_.Fields.Columns == 0 || image_.Fields.Rows == 0) return S_OK;
  double zoom = geometry_.Zoom;
  if (Mode == 0) {
    zoom = 1.0;
  } else if (Mode == 1) {
    if (auto fit = fitZoom(image_.Fields.Columns, image_.Fields.Rows, clientSize())) zoom = *fit;
  }
  return ZoomSetEx(zoom, DisplayMode, Res);
}

HRESULT TSorvane::GetNowFrameNum(i32* Res) {
  if (!Res) return E_POINTER;
  *Res = image_.ImageKind == kNoImage ? -1 : image_.CurrentFrame;
  return S_OK;
}

// ---- cached attributes ------------------------------------------------------------------------

HRESULT TSorvane::GetValueAsString(i32 DcmTag, Variant* ValueField) {
  if (!ValueField) return E_POINTER;
  *ValueField = fromAccessValue(access_.GetValueAsString(DcmTag));
  return S_OK;
}

HRESULT TSorvane::GetValueAsInt(i32 DcmTag, i32* ValueField) {
  if (!ValueField) return E_POINTER;
  *ValueField = access_.GetValueAsInt(DcmTag);
  return S_OK;
}

HRESULT TSorvane::GetPixeldataPointer(std::intptr_t* PixelDataPointer) {
  if (!PixelDataPointer) return E_POINTER;
  const std::uint8_t* pixels = image_.Pixels();
  *PixelDataPointer = pixels ? reinterpret_cast<std::intptr_t>(pixels) : std::intptr_t{-1};
  return S_OK;
}

HRESULT TSorvane::GetMinMax(i32* Min, i32* Max, Variant* IsSigned) {
  if (!Min || !Max || !IsSigned) return E_POINTER;
  bool isSigned = false;
  viewer::GetMinMax(image_, *Min, *Max, isSigned);
  *IsSigned = isSigned;
  return S_OK;
}

HRESULT TSorvane::ScreenTextOn(const Variant& IsOn) {
  ShowScreenText = variantAsBool(IsOn);
  SetGrayWidthCenter();
  return S_OK;
}

HRESULT TSorvane::LoadFromFileDialog(i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = -1;
  platform::FileDialogOptions options;
  options.filter = kOpenDialogFilter;
  if (std::optional<std::string> name = platform::fileDialogs().getOpenFileName(options))
    return LoadFromFile(platform::utf8ToUtf16(*name, platform::TextErrorMode::Replace), DisplayMode,
                        Res);
  return S_OK;
}

// ---- data set access --------------------------------------------------------------------------

namespace {

// The access members write a header only when they reach an element; the VR's sentinel tells.
constexpr char16_t kUnwritten[] = u"\uFFFF";

struct HeaderOut {
  std::int32_t Tag = 0;
  std::u16string VR = kUnwritten;
  std::int32_t VL = 0;
  std::int32_t ElemLevel = 0;
};

// Writes the header into the caller's variants only when the member reached an element.
void putHeader(const HeaderOut& h, Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel) {
  if (h.VR == kUnwritten) return;
  if (Tag) *Tag = h.Tag;
  *VR = h.VR;
  *VL = h.VL;
  *ElemLevel = h.ElemLevel;
}

}  // namespace

HRESULT TSorvane::DataSetExist(Variant* Exist) {
  if (!Exist) return E_POINTER;
  *Exist = access_.DataSetExist();
  return S_OK;
}

HRESULT TSorvane::GetElemNum(Variant* ElemNum) {
  if (!ElemNum) return E_POINTER;
  *ElemNum = access_.GetElemNum();
  return S_OK;
}

HRESULT TSorvane::GetFileInfo(Variant* TranSyn, Variant* IsHaveMeta, Variant* IsHaveGroup) {
  if (!TranSyn || !IsHaveMeta || !IsHaveGroup) return E_POINTER;
  std::u16string uid;
  bool meta = false, group = false;
  access_.GetFileInfo(uid, meta, group);
  *TranSyn = uid;
  *IsHaveMeta = meta;
  *IsHaveGroup = group;
  return S_OK;
}

#define VELMORA_WALK(member)                                                           \
  HRESULT TSorvane::member(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, \
                           i32 MoveMode, i32* ElemIndex) {                             \
    if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;              \
    try {                                                                              \
      HeaderOut h;                                                                     \
      *ElemIndex = access_.member(h.Tag, h.VR, h.VL, h.ElemLevel, MoveMode);           \
      putHeader(h, Tag, VR, VL, ElemLevel);                                            \
    } catch (const std::exception&) {                                                  \
      return platform::E_FAIL;                                                         \
    }                                                                                  \
    return S_OK;                                                                       \
  }

VELMORA_WALK(FirstElem)
VELMORA_WALK(NextElem)
VELMORA_WALK(PrevElem)
VELMORA_WALK(LastElem)
#undef VELMORA_WALK

HRESULT TSorvane::GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                                 i32* ElemIndex) {
  if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  try {
    HeaderOut h;
    *ElemIndex = access_.GetNowElemInfo(h.Tag, h.VR, h.VL, h.ElemLevel);
    putHeader(h, Tag, VR, VL, ElemLevel);
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) {
  if (!VF || !TranSyn || !ReadLong) return E_POINTER;
  try {
    std::vector<std::uint8_t> bytes;
    if (auto* array = std::get_if<std::vector<std::uint8_t>>(VF))
      bytes = *array;
    else if (auto* ints = std::get_if<std::vector<std::int32_t>>(VF))
      bytes.resize(ints->size());
    else {
      *ReadLong = -1;  // the caller's value is not an array
      return S_OK;
    }
    std::u16string uid;
    *ReadLong = access_.GetNowData(bytes, uid);
    if (*ReadLong >= 0) {
      *TranSyn = uid;
      if (auto* ints = std::get_if<std::vector<std::int32_t>>(VF))
        for (std::size_t i = 0; i < static_cast<std::size_t>(*ReadLong); ++i) (*ints)[i] = bytes[i];
      else
        *VF = std::move(bytes);
    }
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::GetNowDataAsString(wstr* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  try {
    std::u16string text;
    *ReadLong = access_.GetNowDataAsString(text);
    if (*ReadLong >= 0) *VF = std::move(text);
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* Res) {
  if (!VM || !VF || !Res) return E_POINTER;
  try {
    dicom::AccessValue value;
    *Res = access_.GetNowDataAs(IndexOfVM, *VM, value);
    if (*Res > 0) *VF = fromAccessValue(value);
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                            i32* ElemIndex) {
  if (!VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  try {
    HeaderOut h;
    *ElemIndex = access_.FindByTag(Tag, h.VR, h.VL, h.ElemLevel, MoveMode);
    putHeader(h, nullptr, VR, VL, ElemLevel);
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::FindByIndex(i32 IndexArg, Variant* Tag, Variant* VR, Variant* VL,
                              Variant* ElemLevel, Variant* IsHaveFound) {
  if (!Tag || !VR || !VL || !ElemLevel || !IsHaveFound) return E_POINTER;
  *IsHaveFound = false;
  try {
    HeaderOut h;
    const bool found = access_.FindByIndex(IndexArg, h.Tag, h.VR, h.VL, h.ElemLevel);
    putHeader(h, Tag, VR, VL, ElemLevel);
    *IsHaveFound = found;
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::SaveDicom(const wstr& FileName, i32* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = access_.SaveDicom(FileName);
  return S_OK;
}

HRESULT TSorvane::SaveDicomDialog(i32* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = access_.SaveDicomDialog();
  return S_OK;
}

HRESULT TSorvane::MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) {
  if (!GroupNum || !ElementNum || !Tag) return E_POINTER;
  *Tag = dicom::DataSetAccess::MakeTag(*GroupNum, *ElementNum);
  return S_OK;
}

HRESULT TSorvane::MakeGroupTag(i32* TagNum, i16* GroupNum) {
  if (!TagNum || !GroupNum) return E_POINTER;
  *GroupNum = dicom::DataSetAccess::MakeGroupTag(*TagNum);
  return S_OK;
}

HRESULT TSorvane::MakeElementTag(i32* TagNum, i16* ElementNum) {
  if (!TagNum || !ElementNum) return E_POINTER;
  *ElementNum = dicom::DataSetAccess::MakeElementTag(*TagNum);
  return S_OK;
}

HRESULT TSorvane::FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) {
  if (!VR || !VL || !ReadLong) return E_POINTER;
  try {
    std::u16string vr;
    std::int32_t vl = -1;
    *ReadLong = access_.FindMetaElem(Tag, vr, vl);
    *VR = vr;
    *VL = vl;
  } catch (const std::exception&) {
    *ReadLong = -1;
  }
  return S_OK;
}

HRESULT TSorvane::GetNowMetaElem(Variant* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  auto* array = std::get_if<std::vector<std::uint8_t>>(VF);
  if (!array) return platform::E_INVALIDARG;
  try {
    *ReadLong = access_.GetNowMetaElem(*array);
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::GetPreamble(Variant* Preamble) {
  if (!Preamble) return E_POINTER;
  if (auto* array = std::get_if<std::vector<std::uint8_t>>(Preamble)) access_.GetPreamble(*array);
  return S_OK;
}

HRESULT TSorvane::SetPreamble(const Variant& Preamble) {
  try {
    access_.SetPreamble(variantBytes(Preamble));
  } catch (const std::exception&) {
    // a failure is ignored
  }
  return S_OK;
}

HRESULT TSorvane::DestroyDcmDataSet() {
  access_.DestroyDcmDataSet();
  return S_OK;
}

HRESULT TSorvane::CreateDcmDataSet() {
  try {
    access_.CreateDcmDataSet();
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = false;
  try {
    *succeed = access_.SetMetaElem(Tag, valueArgBytes(VF), VL);
  } catch (const std::exception&) {
    *succeed = false;
  }
  return S_OK;
}

HRESULT TSorvane::RemoveNowElem(Variant* succeed) {
  if (!succeed) return E_POINTER;
  try {
    *succeed = access_.RemoveNowElem();
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

HRESULT TSorvane::InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF, Variant* Res) {
  if (!Res) return E_POINTER;
  *Res = false;
  try {
    *Res = access_.InsertElem(Tag, VR, VL, valueArgBytes(VF));
  } catch (const std::exception&) {
    return platform::E_FAIL;
  }
  return S_OK;
}

// ---- writing ----------------------------------------------------------------------------------

HRESULT TSorvane::SaveAsDicom(const wstr& FileName, i32 TranSynIndex, bool IncludeGroupLengths,
                              bool IncludeFileMeta, bool IsCurrentFrame, i32 JpegQt, i32 Planar,
                              Variant* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = false;
  if (!image_.Core.DataSet) return S_OK;
  dicom::SaveSource source;
  source.DataSet = image_.Core.DataSet.get();
  source.FileMeta = &image_.Core.FileMeta;
  source.TransferSyntax = image_.Core.TransferSyntax;
  source.Rows = image_.Fields.Rows;
  source.Columns = image_.Fields.Columns;
  source.SamplesPerPixel = image_.Fields.SamplesPerPixel;
  source.BitsAllocated = image_.Fields.BitsAllocated;
  source.BitsStored = image_.Fields.BitsStored;
  source.PixelRepresentation = image_.Fields.PixelRepresentation;
  source.NumberOfFrames = image_.Fields.NumberOfFrames;
  source.CurrentFrame = image_.CurrentFrame;
  source.Photometric = dicom::wideToAnsi(image_.Fields.Photometric);
  source.FrameList = &image_.Core.FrameList;
  dicom::SaveAsDicomArgs args;
  args.TranSynIndex = TranSynIndex;
  args.IncludeGroupLengths = IncludeGroupLengths;
  args.IncludeFileMeta = IncludeFileMeta;
  args.IsCurrentFrame = IsCurrentFrame;
  args.JpegQt = JpegQt;
  args.PlanarConfiguration = Planar;
  const std::string path = platform::utf16ToUtf8(FileName, platform::TextErrorMode::Replace);
  *succeed = dicom::SaveAsDicom(path, source, args);
  return S_OK;
}

// ---- loading and frames -----------------------------------------------------------------------

namespace {

// The progress window while every frame of a compressed image is decoded.
class ProgressWindow final : public DecodeProgress {
 public:
  ~ProgressWindow() override { close(); }
  void open(int frameCount, const std::string& caption) override {
    window_ = std::make_unique<TfrmInfo>();
    window_->progressbarLoad()->setMaximum(std::max(frameCount, 1));
    window_->setWindowTitle(QString::fromStdString(caption));
    window_->show();
  }
  void position(int frame) override {
    if (window_) window_->setPosition(frame);
  }
  void close() override { window_.reset(); }

 private:
  std::unique_ptr<TfrmInfo> window_;
};

std::string pathOf(const std::u16string& fileName) {
  return platform::utf16ToUtf8(fileName, platform::TextErrorMode::Replace);
}

}  // namespace

ISorvane::i32 TSorvane::finishLoad(const LoadOutcome& outcome, i32 DisplayMode) {
  lastLoadMessage_ = outcome.Res < 0 ? outcome.message : std::string();
  if (!outcome.changed) return -1;
  if (!outcome.display) {
    repaint();
    return outcome.Res;
  }
  const int display = SetupDisplay(DisplayMode);
  if (display == -1) {
    ResetImage();
    repaint();
    lastLoadMessage_ = "the image cannot be displayed";
    return -1;
  }
  return outcome.resultFromDisplay ? display : outcome.Res;
}

HRESULT TSorvane::LoadFromFile(const wstr& FileName, i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = -1;
  ResetImage();
  ProgressWindow progress;
  const LoadOutcome outcome = LoadImageFile(image_, pathOf(FileName), &progress);
  progress.close();
  *Res = finishLoad(outcome, DisplayMode);
  return S_OK;
}

HRESULT TSorvane::LoadRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth, i32 RawHeight,
                              i32 BitsPerpixel, i32 BitsStoredArg, i32 ByteOrder, i32 Planar, i32,
                              i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  RawFrameArgs args{RawWidth, RawHeight, BitsPerpixel, BitsStoredArg, ByteOrder, Planar};
  const LoadOutcome outcome = viewer::LoadRawFile(image_, pathOf(FileName), OffSet, args);
  if (outcome.changed) resetView();
  *Res = finishLoad(outcome, DisplayMode);
  return S_OK;
}

HRESULT TSorvane::LoadRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 RawWidth,
                              i32 RawHeight, i32 BitsPerpixel, i32 BitsStoredArg, i32 ByteOrder,
                              i32 Planar, i32, i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = -1;
  if (BuffLength < 0 || (!BuffAddr && BuffLength > 0)) return S_OK;
  RawFrameArgs args{RawWidth, RawHeight, BitsPerpixel, BitsStoredArg, ByteOrder, Planar};
  const LoadOutcome outcome =
      viewer::LoadRawBuff(image_, {BuffAddr, static_cast<std::size_t>(BuffLength)}, args);
  if (outcome.changed) resetView();
  *Res = finishLoad(outcome, DisplayMode);
  return S_OK;
}

int TSorvane::selectFrame(i32 n, bool skipRender) {
  ProgressWindow progress;
  const int result = viewer::SelectFrame(image_, n, &progress);
  progress.close();
  if (result != 0) return result;
  BuildViewBitmap();
  if (!skipRender)
    SetGrayWidthCenter();
  else
    repaint();
  return 0;
}

HRESULT TSorvane::ShowFrameNum(i32 IndexArg) {
  selectFrame(IndexArg, false);
  return S_OK;
}

HRESULT TSorvane::ShowFrameNumEx(i32 IndexArg, i32 DisplayMode, i32* Res) {
  if (!Res) return E_POINTER;
  *Res = selectFrame(IndexArg, DisplayMode != 0);
  return S_OK;
}

// The border is set with ImageFrameColor and ImageFrameWidth; this member does nothing.
HRESULT TSorvane::SetShowBorder(i32, i32) { return S_OK; }

HRESULT TSorvane::ClearImage() {
  ResetImage();
  repaint();
  return S_OK;
}

HRESULT TSorvane::DicomReDraw() {
  RereadOverlayTexts(image_.Core.DataSet.get(), image_.Texts, image_.CTInfo, image_.MRInfo);
  BuildViewBitmap();
  SetGrayWidthCenter();
  return S_OK;
}

// ---- members built by the mouse, transform, export, filter, printing and annotation parts -------

HRESULT TSorvane::AboutBox() { return E_NOTIMPL; }
HRESULT TSorvane::put_ToolIndex(i32) { return E_NOTIMPL; }
HRESULT TSorvane::Invert() { return E_NOTIMPL; }
HRESULT TSorvane::FlipH() { return E_NOTIMPL; }
HRESULT TSorvane::FlipV() { return E_NOTIMPL; }
HRESULT TSorvane::SaveAsBmp(const wstr&, bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::CW180() { return E_NOTIMPL; }
HRESULT TSorvane::CW90() { return E_NOTIMPL; }
HRESULT TSorvane::CCW90() { return E_NOTIMPL; }
HRESULT TSorvane::SaveAsBmpDialog(bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SelectTool(i32) { return E_NOTIMPL; }
HRESULT TSorvane::SetMagnify(double, i32, i32, OLE_COLOR) { return E_NOTIMPL; }
HRESULT TSorvane::SetCursor(i32) { return E_NOTIMPL; }
HRESULT TSorvane::AddNewFrameFromRawFile(const wstr&, i32, i32, i32, i32, i32, i32, const Variant&,
                                         i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromRawBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32, i32,
                                         const Variant&, i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::DeleteAllToolObj() { return E_NOTIMPL; }
HRESULT TSorvane::DeleteSelectedToolObj() { return E_NOTIMPL; }
HRESULT TSorvane::SelectAll() { return E_NOTIMPL; }
HRESULT TSorvane::SetAnnoAppear(i32, i32, const wstr&, bool, bool, bool, bool, i32, i32) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromBmpFile(const wstr&, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::GetHistoGram(i32, i32, i32, i32, Variant*, i32, i32, i32*, bool*, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::PrintImage(double, double, double, double, bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::PrintBeginDoc() { return E_NOTIMPL; }
HRESULT TSorvane::PrintEndDoc() { return E_NOTIMPL; }
HRESULT TSorvane::PrintNewPage() { return E_NOTIMPL; }
HRESULT TSorvane::LoadDIBBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32, bool, i32, i32,
                              i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromDIBBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32,
                                         bool, i32, i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::SaveImageAs(const wstr&, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::GetAreaMinMax(i32, i32, i32, i32, i32*, i32*, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Smooth(i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Sharpen(i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SetPseudoColor(i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SaveAsJpeg(const wstr&, i32, bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Median(i32, i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::PaletteSet(bool, const Variant&, const Variant&, const Variant&, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::GetPicture(IUnknown**) { return E_NOTIMPL; }
HRESULT TSorvane::SetPicture(IUnknown*, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SelectBalance(i32, i32, i32, i32, i32*) { return E_NOTIMPL; }

}  // namespace velmora::viewer
