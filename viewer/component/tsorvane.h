#pragma once
// TSorvane: the DICOM viewer control, a thin boundary. Each member checks and converts its
// arguments, makes one call into the Qt-free SorvaneController (viewer/core) through the one
// MemberGuard and maps the outcome to its HRESULT and result argument. The member definitions
// are split by concern: tsorvane.cpp (creation, events), tsorvane_form.cpp (form properties),
// tsorvane_image.cpp (loading, frames, zoom, window, cached values), tsorvane_access.cpp (data
// set access, saving), and one file for each group of members still to come. The host drives it
// through ISorvane, embeds its widget through IWidgetControl and receives its events through the
// sink handed over by ISorvaneEventSource.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "com/com_client.h"
#include "com/com_object.h"
#include "com/member_guard.h"
#include "dicom/access/access_members.h"
#include "qt/active_form.h"
#include "qt/component_host.h"
#include "viewer/component/isorvane.h"
#include "viewer/core/mouse_modes.h"
#include "viewer/core/pointer_events.h"
#include "viewer/core/sorvane_controller.h"
#include "viewer/widget/measure_tool_owner.h"
#include "viewer/widget/sorvane_widget.h"
#include "viewer/widget/widget_view_host.h"

namespace velmora::viewer {

class TSorvane;
// ISorvane with the form properties and the shared data set access members implemented.
using SorvaneMembers =
    platform::ActiveForm<dicom::DataSetAccessMembers<ISorvane, TSorvane>, TSorvane>;

class TSorvane final
    : public platform::ComObject<SorvaneMembers, platform::IWidgetControl, ISorvaneEventSource>,
      public SorvaneWidgetClient {
 public:
  TSorvane();
  ~TSorvane() override;

  // IWidgetControl
  HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;
  // ISorvaneEventSource (EventSinkChanged)
  HRESULT SetEventSink(ISorvaneEvents* sink) override;

  // ISorvane
  // The form properties and AboutBox come from ActiveForm, the access members that both
  // controls share from DataSetAccessMembers.
  HRESULT LoadFromFile(const wstr& FileName, i32 DisplayMode, i32* Res) override;
  HRESULT SetWindowWidthCenter(float WindowWidth, float WindowCenter) override;
  HRESULT ZoomSet(double Amp) override;
  HRESULT ZoomGet(double* Amp) override;
  HRESULT SetFit(i32 Mode) override;
  HRESULT get_ToolIndex(i32* Value) override;
  HRESULT put_ToolIndex(i32 Value) override;
  HRESULT GetWindowWidthCenter(double* WindowWidth, double* WindowCenter) override;
  HRESULT Invert() override;
  HRESULT FlipH() override;
  HRESULT FlipV() override;
  HRESULT SaveAsBmp(const wstr& FileName, bool IsMem, i32* Res) override;
  HRESULT CW180() override;
  HRESULT CW90() override;
  HRESULT CCW90() override;
  HRESULT GetValueAsString(i32 DcmTag, Variant* ValueField) override;
  HRESULT GetValueAsInt(i32 DcmTag, i32* ValueField) override;
  HRESULT GetPixeldataPointer(std::intptr_t* PixelDataPointer) override;
  HRESULT LoadFromFileDialog(i32 DisplayMode, i32* Res) override;
  HRESULT SaveAsBmpDialog(bool IsMem, i32* Res) override;
  HRESULT GetMinMax(i32* Min, i32* Max, Variant* IsSigned) override;
  HRESULT ShowFrameNum(i32 Index) override;
  HRESULT SetShowBorder(i32 BorderColor, i32 BorderWidth) override;
  HRESULT SelectTool(i32 ToolIndex) override;
  HRESULT SetMagnify(double Magnify, i32 Width, i32 Height, OLE_COLOR MagFrameColor) override;
  HRESULT ClearImage() override;
  HRESULT SetCursor(i32 CursorIndex) override;
  HRESULT GetFileInfo(Variant* TranSyn, Variant* IsHaveMeta, Variant* IsHaveGroup) override;
  HRESULT GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) override;
  HRESULT FindByIndex(i32 Index, Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                      Variant* IsHaveFound) override;
  HRESULT SaveDicom(const wstr& FileName, i32* succeed) override;
  HRESULT SaveDicomDialog(i32* succeed) override;
  HRESULT ScreenTextOn(const Variant& IsOn) override;
  HRESULT DicomReDraw() override;
  HRESULT FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) override;
  HRESULT GetPreamble(Variant* Preamble) override;
  HRESULT SetPreamble(const Variant& Preamble) override;
  HRESULT DestroyDcmDataSet() override;
  HRESULT CreateDcmDataSet() override;
  HRESULT SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) override;
  HRESULT LoadRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth, i32 RawHeight,
                      i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder, i32 PlanarConfiguration,
                      i32 Reserved, i32 DisplayMode, i32* Res) override;
  HRESULT LoadRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 RawWidth,
                      i32 RawHeight, i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                      i32 PlanarConfiguration, i32 Reserved, i32 DisplayMode, i32* Res) override;
  HRESULT AddNewFrameFromRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth, i32 RawHeight,
                                 i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                                 const Variant& Reserved, i32 DisplayMode, i32* Res) override;
  HRESULT AddNewFrameFromRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                 i32 RawWidth, i32 RawHeight, i32 BitsPerpixel, i32 BitsStored,
                                 i32 ByteOrder, const Variant& Reserved, i32 DisplayMode,
                                 i32* Res) override;
  HRESULT SaveAsDicom(const wstr& FileName, i32 TranSynIndex, bool IncludeGroupLengths,
                      bool IncludeFileMeta, bool IsCurrentFrame, i32 JpegQt,
                      i32 PlanarConfiguration, Variant* succeed) override;
  HRESULT DeleteAllToolObj() override;
  HRESULT DeleteSelectedToolObj() override;
  HRESULT SelectAll() override;
  HRESULT get_ImageFrameColor(OLE_COLOR* Value) override;
  HRESULT put_ImageFrameColor(OLE_COLOR Value) override;
  HRESULT get_ImageFrameWidth(i32* Value) override;
  HRESULT put_ImageFrameWidth(i32 Value) override;
  HRESULT SetAnnoAppear(i32 LineWidth, i32 LineColor, const wstr& FontName, bool FontBold,
                        bool FontItalic, bool FontStrikeThrough, bool FontUnderScore, i32 FontSize,
                        i32 FontColor) override;
  HRESULT AddNewFrameFromBmpFile(const wstr& FileName, i32 DisplayMode, i32* Res) override;
  HRESULT get_ImageType(i32* Value) override;
  HRESULT get_ImageWidth(i32* Value) override;
  HRESULT get_ImageHeight(i32* Value) override;
  HRESULT get_Index(i32* Value) override;
  HRESULT put_Index(i32 Value) override;
  HRESULT GetHistoGram(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, Variant* HistoTable,
                       i32 CellWidth, i32 CellNum, i32* TotalPixelNum, bool* IsSigned,
                       i32* Res) override;
  HRESULT PrintImage(double LeftInPageWidth, double TopInPageHeight, double RightInPageWidth,
                     double BottomInPageHeight, bool IsMem, i32* Res) override;
  HRESULT PrintBeginDoc() override;
  HRESULT PrintEndDoc() override;
  HRESULT PrintNewPage() override;
  HRESULT LoadDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 DIBWidth,
                      i32 DIBHeight, i32 BitsPerpixel, i32 BitsStored, bool IsFlipV, i32 Reserved,
                      i32 DisplayMode, i32* Res) override;
  HRESULT AddNewFrameFromDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                 i32 DIBWidth, i32 DIBHeight, i32 BitsPerpixel, i32 BitsStored,
                                 bool IsFlipV, i32 Reserved, i32 DisplayMode, i32* Res) override;
  HRESULT SaveImageAs(const wstr& FileName, i32 FormatType, i32 JpegQt, i32* Res) override;
  HRESULT GetAreaMinMax(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32* Min, i32* Max,
                        i32* Res) override;
  HRESULT Smooth(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                 i32* Res) override;
  HRESULT Sharpen(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                  i32* Res) override;
  HRESULT SetPseudoColor(i32 ColorType, i32* Res) override;
  HRESULT SaveAsJpeg(const wstr& FileName, i32 JpegQt, bool IsMem, i32* Res) override;
  HRESULT Median(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Mode, i32 Factor,
                 i32* Res) override;
  HRESULT PaletteSet(bool SetGray, const Variant& RTable, const Variant& GTable,
                     const Variant& BTable, i32* Res) override;
  HRESULT get_BitsPerpixel(i32* Value) override;
  HRESULT GetPicture(IUnknown** Picture) override;
  HRESULT SetPicture(IUnknown* Picture, i32 DisplayMode, i32* Res) override;
  HRESULT ZoomSetEx(double Amp, i32 DisplayMode, i32* Res) override;
  HRESULT SetFitEx(i32 Mode, i32 DisplayMode, i32* Res) override;
  HRESULT ShowFrameNumEx(i32 Index, i32 DisplayMode, i32* Res) override;
  HRESULT SelectBalance(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32* Res) override;
  HRESULT GetNowFrameNum(i32* Res) override;

  // The control's widget (created with the control; the host reparents it).
  SorvaneWidget* widget() const { return widget_.data(); }
  // The Qt-free controller behind the members.
  SorvaneController& controller() { return *controller_; }
  const SorvaneController& controller() const { return *controller_; }
  // A snapshot for the tools (FillGlbParam); its PaintBox is the widget's drawing surface.
  void FillGlbParam(TGlbParam& param) const;
  const ViewGeometry& geometry() const { return controller_->geometry(); }
  // The screen picture of the client area (8-bit indices through palette(), or B, G, R).
  const ViewImage& screenBitmap() const { return controller_->view.pixels.screen; }
  const Palette& palette() const { return controller_->view.palette; }
  // Why the last member that failed failed (a load, SaveAsDicom, ...; empty after a success).
  const std::string& lastFailureReason() const { return guarded.lastFailureReason(); }

 private:
  // SorvaneWidgetClient
  void widgetPainted() override;
  void widgetResized() override;
  void widgetMouseDown(int button, unsigned keys, int x, int y) override;
  void widgetMouseMove(unsigned keys, int x, int y, bool leftHeld) override;
  void widgetMouseUp(int button, unsigned keys, int x, int y) override;
  void widgetClick() override;
  void widgetDblClick() override;
  void widgetKeyPress(std::int16_t& key) override;
  void widgetActivated(bool active) override;

  // ActiveForm, DataSetAccessMembers
  friend SorvaneMembers;
  friend dicom::DataSetAccessMembers<ISorvane, TSorvane>;
  platform::MemberGuard& memberGuard() { return guarded; }
  dicom::DataSetAccess& dataSetAccess() { return controller_->access; }
  void formChanged(platform::FormProperty which);
  const char* productName() const { return "Sorvane"; }

  platform::MemberGuard guarded;
  platform::ComPtr<ISorvaneEvents> EventSink;
  QPointer<SorvaneWidget> widget_;
  std::unique_ptr<WidgetViewHost> host_;
  std::unique_ptr<SorvaneController> controller_;
  // The annotation tools the controller reaches through its tool owner.
  std::unique_ptr<MeasureToolOwner> toolOwner_;
};

// A new control holding one reference (the class factory's creation function).
IUnknown* createSorvane();

}  // namespace velmora::viewer
