#pragma once
// The viewer control's state and the steps every member shares, without Qt. The control
// (viewer/component) is a thin boundary over one SorvaneController; the members' work lives in
// small modules by concern that take the controller:
//   image_loading.h   LoadFromFile, LoadRawFile, LoadRawBuff, DicomReDraw
//   frame_switch.h    ShowFrameNum, ShowFrameNumEx, GetNowFrameNum
//   zoom_control.h    ZoomSet, ZoomSetEx, SetFit, SetFitEx
//   window_palette.h  the gray window and the palettes of the display
//   dicom_save.h      SaveAsDicom
//   pointer_events.h  the image point and value of the mouse events
//   mouse_modes.h     the mouse handlers by mode, cursors, magnifier settings
//   mag_glass.h       the magnifier glass
//   image_transforms.h  Invert, FlipH, FlipV, CW180, CW90, CCW90
//   overlay_text.h    the overlay text switch
// The annotation tools are reached through tools() (tool_owner.h).
// A new member adds a module (or a function to the module of its concern) and one guarded call
// in the control; the shared steps below are what modules build on.

#include <cstdint>
#include <string>

#include "dicom/access/data_set_access.h"
#include "viewer/core/glb_param.h"
#include "viewer/core/image_attributes.h"
#include "viewer/core/image_state.h"
#include "viewer/core/mag_glass.h"
#include "viewer/core/palette.h"
#include "viewer/core/tool_owner.h"
#include "viewer/core/view_geometry.h"
#include "viewer/core/view_host.h"
#include "viewer/core/view_render.h"
#include "viewer/core/viewer_result.h"

namespace velmora::viewer {

// Colours travel as 0x00BBGGRR.
inline constexpr std::uint32_t kViewBorderBlue = 0x00FF0000;
inline constexpr std::uint32_t kFormSilver = 0x00C0C0C0;

// What is on screen and how it is drawn.
struct ViewState {
  ViewGeometry geometry;
  ViewPixels pixels;  // ViewSamples, ImageBitmap, ScreenBitmap and the LUT
  Palette palette = grayPalette();
  bool PaletteActive = false;
  std::uint32_t ImageFrameColor = kViewBorderBlue;
  std::int32_t ImageFrameWidth = 2;
  bool ShowScreenText = true;
  std::uint32_t FormColor = kFormSilver;  // the control's colour, shown without an image
  // The control's font (the overlay text is written in it).
  std::u16string FontName = u"MS Sans Serif";
  std::int32_t FontHeight = -11;  // negative: pixels
  bool FontBold = false;
  bool FontItalic = false;
};

// The mouse as the paint box last saw it, the rubber band and the glass.
struct PointerState {
  bool LeftDown = false;
  std::int32_t DownX = 0;
  std::int32_t DownY = 0;
  bool Banding = false;
  double BandX1 = 0.0;  // anchor, image coordinates
  double BandY1 = 0.0;
  double BandX2 = 0.0;  // moving corner
  double BandY2 = 0.0;
  ScreenRect GlassRect;
  TMagGlass MagGlass;
  std::uint32_t MagFrameColor = 0;
};

class SorvaneController {
 public:
  explicit SorvaneController(ViewHost& host);
  SorvaneController(const SorvaneController&) = delete;
  SorvaneController& operator=(const SorvaneController&) = delete;

  // The image: the parsed file, the data set, the frame list, the attribute fields and texts.
  ImageState image;
  CachedImageAttributes cached{image.Fields, image.Texts};
  dicom::DataSetAccess access{image.Core};
  ViewState view;
  PointerState pointer;
  std::int32_t ToolIndex = 0;  // mouse mode 0-12
  std::uint32_t Index = 0;     // the host's integer

  ViewHost& host() const { return host_; }
  ClientSize clientSize() const { return host_.clientSize(); }
  bool hasImage() const { return image.hasImage(); }
  // An image with rows and columns (what the zoom members need).
  bool hasImageSize() const { return image.Fields.Rows != 0 && image.Fields.Columns != 0; }
  FrameView currentFrame() const { return image.currentFrame(); }
  ViewGeometry& geometry() { return view.geometry; }
  const ViewGeometry& geometry() const { return view.geometry; }

  // ResetImage: the image part (image_state.h) and the view part (zoom 1, mouse mode 0, gray
  // palette, no enlarged part, default cursor).
  void ResetImage();
  void resetView();
  // The parts of ResetImage beside the image: every shape and the calibration go, then the view.
  void resetViewAndTools();
  // The end of every loader: palette, default window, view placement by DisplayMode (0 centre
  // and render, 1 fit and render, 2 centre, 3 fit, others fail after the rebuild). 1 gray,
  // 2 RGB; a failure resets the image.
  ViewerResult SetupDisplay(std::int32_t DisplayMode);
  // Geometry for the zoom and client size, and the pixels the next render starts from.
  void BuildViewBitmap();
  // Renders the current frame through the window into the screen bitmap and paints.
  void SetGrayWidthCenter();
  // How the current frame is shown: the window, MONOCHROME1, the display palette in use, the
  // file's VOI LUT (while the window is the one standing for it) and VOI LUT Function, the
  // colours of a PALETTE COLOR image and the frame's overlays.
  ViewLook currentLook() const;
  // Samples a pixel of the pictures shown: 3 for RGB and PALETTE COLOR images, else 1.
  int pictureSamples() const;
  void PaintBox1Paint() { host_.PaintBox1Paint(); }
  // Where the core's message box texts go: the control injects the handler; the image's loads
  // and the access members use it too.
  void setMessageHandler(MessageFn handler) {
    image.report = handler;
    access.setMessageHandler(handler);
    message_ = std::move(handler);
  }
  void report(const std::string& text) const {
    if (message_) message_(text);
  }
  void setPaintBoxCursor(int cursorNumber) { host_.setPaintBoxCursor(cursorNumber); }
  // The snapshot for the tools and the histogram; its PaintBox is the host's drawing surface.
  TGlbParam FillGlbParam() const;
  // The view as the tool calls receive it.
  ToolView toolView() const;

  // The annotation tool owner (an owner without shapes until one is attached; not owned).
  ToolOwner& tools() const { return *tools_; }
  void attachToolOwner(ToolOwner* owner) { tools_ = owner ? owner : &noTools_; }

 private:
  ViewHost& host_;
  MessageFn message_;
  EmptyToolOwner noTools_;
  ToolOwner* tools_ = &noTools_;
};

}  // namespace velmora::viewer
