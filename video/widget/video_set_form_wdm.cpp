/*
 * Builds the two-page WDM settings dialog and keeps a WdmSettings copy, values_, in step with the
 * grabber. Each combo activation writes its field into values_ and calls the matching grabber
 * setter at once, and Button1Click writes the settings file. CBX_SysDEVChange rebuilds the
 * per-device lists from grabber_.devices(). LoadQualityRows fills the quality sliders from the
 * grabber and sets loading_ so those programmatic moves are not sent back. The constructor creates
 * only empty controls, so the lists and quality rows hold nothing until FormShow runs.
 */
#include "widget/video_set_form_wdm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/message_sink.h"

namespace velmora::video {
namespace {

// Caption shown above a quality column, and the name that follows the tbr, chk and btn prefixes in
// its object names, e.g. Gain gives tbrGain, chkGain and btnGain.
struct RowInfo {
  const char* caption;
  const char* name;
};
// Row i is driven as static_cast<Quality>(i) throughout, so the entries must stay in the order of
// the Quality values.
constexpr RowInfo kRows[kQualityCount] = {{"亮度", "Brightness"},    {"对比度", "Contrast"},
                                          {"色度", "Hue"},           {"饱合度", "Saturation"},
                                          {"锐化", "Sharpness"},     {"gamma", "Gamma"},
                                          {"色彩", "ColorEnable"},   {"白平衡", "WhiteBalance"},
                                          {"背光亮度", "Backlight"}, {"增益", "Gain"}};
// Order in which LoadQualityRows binds the rows: 0 to 5, then 7, 9, 8 and 6. Each index should
// appear exactly once, because binding is also what gives a row's controls their Tag.
constexpr int kBindOrder[kQualityCount] = {0, 1, 2, 3, 4, 5, 7, 9, 8, 6};

}  // namespace

// values_ is read in the initialiser list from wdmPath_, which works only because wdmPath_ is
// declared before values_; swapping those members would read the path before it is constructed.
TVideoSetForm_WDM::TVideoSetForm_WDM(Grabber& grabber, std::string wdmPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      grabber_(grabber),
      wdmPath_(std::move(wdmPath)),
      values_(ReadWdmSettings(wdmPath_)) {
  setWindowTitle(QStringLiteral("视频设置(WDM)"));
  auto* pages = new QTabWidget(this);
  auto* source = new QWidget;
  auto* grid = new QGridLayout(source);
  // Puts a label in column 0 and an empty combo in column 1 of the given row; items arrive later
  // through FillChoiceList.
  auto combo = [&](const char* label, const char* name, int row) {
    auto* box = new QComboBox(source);
    box->setObjectName(name);
    grid->addWidget(new QLabel(QString::fromUtf8(label), source), row, 0);
    grid->addWidget(box, row, 1);
    return box;
  };
  CBX_SysDEV = combo("请选择视频设备", "CBX_SysDEV", 0);
  CBX_VideoSizes = combo("视频大小", "CBX_VideoSizes", 1);
  Cbx_VideoInput = combo("视频输入", "Cbx_VideoInput", 2);
  Cbx_VideoStandard = combo("视频制式", "Cbx_VideoStandard", 3);
  Cbx_videoCompress = combo("视频压缩", "Cbx_videoCompress", 4);
  SpeedButton1 = new QPushButton(QStringLiteral("设置"), source);
  grid->addWidget(SpeedButton1, 4, 2);
  Btn_Tv = new QPushButton(QStringLiteral("TV Tuner"), source);
  grid->addWidget(Btn_Tv, 5, 1);
  pages->addTab(source, QStringLiteral("视频源"));

  auto* quality = new QWidget;
  auto* qualityLayout = new QHBoxLayout(quality);
  for (int i = 0; i < kQualityCount; ++i) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QString::fromUtf8(kRows[i].caption), quality));
    Row row{new QSlider(Qt::Vertical, quality), new QCheckBox(QStringLiteral("自动"), quality),
            new QPushButton(QStringLiteral("默认"), quality)};
    row.tbr->setObjectName(QStringLiteral("tbr%1").arg(kRows[i].name));
    row.chk->setObjectName(QStringLiteral("chk%1").arg(kRows[i].name));
    row.btn->setObjectName(QStringLiteral("btn%1").arg(kRows[i].name));
    row.tbr->setTickPosition(QSlider::TicksBothSides);
    column->addWidget(row.tbr, 1);
    column->addWidget(row.chk);
    column->addWidget(row.btn);
    qualityLayout->addLayout(column);
    rows_[i] = row;
    // The handlers take the row index from the Tag property, which is set in BindQualityRow, so
    // these controls carry no index until LoadQualityRows has run. valueChanged also fires on
    // setRange and setValue from code, hence the loading_ check; clicked fires only on user
    // clicks.
    connect(row.tbr, &QSlider::valueChanged, this,
            [this, row] { ApplyQualityRow(row.tbr->property("Tag").toInt()); });
    connect(row.chk, &QCheckBox::clicked, this,
            [this, row] { ApplyQualityRow(row.chk->property("Tag").toInt()); });
    connect(row.btn, &QPushButton::clicked, this,
            [this, row] { ApplyQualityDefault(row.btn->property("Tag").toInt()); });
  }
  pages->addTab(quality, QStringLiteral("视频质量"));

  Button1 = new QPushButton(QStringLiteral("保存"), this);
  Button2 = new QPushButton(QStringLiteral("打开预览"), this);
  Button3 = new QPushButton(QStringLiteral("关闭预览"), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button2, Button3}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  // activated fires only on a user choice, not on setCurrentIndex, so FillChoiceList never
  // re-enters these handlers. The device is set before LoadQualityRows so the ranges are read from
  // the new device.
  connect(CBX_SysDEV, qOverload<int>(&QComboBox::activated), this, [this] {
    CBX_SysDEVChange();
    restartPreview();
    LoadQualityRows();
  });
  // The index goes to the grabber as-is; it matches device.sizes because CBX_SysDEVChange lists
  // the sizes in that order.
  connect(CBX_VideoSizes, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    values_.VideoSize = i;
    grabber_.setVideoSize(i);
    restartPreview();
  });
  connect(Cbx_VideoInput, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    values_.VideoInput = i;
    grabber_.setVideoInput(i);
  });
  connect(Cbx_VideoStandard, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    values_.VideoStandard = i;
    grabber_.setAnalogVideoStandard(i);
  });
  connect(Cbx_videoCompress, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    values_.Videocompresser = i;
    grabber_.setVideoCompressor(i);
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { grabber_.startPreview(); });
  connect(Button3, &QPushButton::clicked, this, [this] { grabber_.stopPreview(); });
}

// Selects index only when it lies inside the new list, otherwise nothing: with three items, 2 is
// chosen while 3 or -1 gives -1, and an empty list always gives -1.
void TVideoSetForm_WDM::FillChoiceList(QComboBox* list, const QStringList& items, int index) {
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(!items.isEmpty() && index >= 0 && index < items.size() ? index : -1);
}

void TVideoSetForm_WDM::FormShow() {
  QStringList names;
  for (const VideoDevice& device : grabber_.devices()) names << QString::fromStdString(device.name);
  // A negative device index falls back to the first entry; the compressor index gets no such
  // fallback.
  FillChoiceList(CBX_SysDEV, names, std::max(0, grabber_.videoDevice()));
  QStringList compressors;
  for (const std::string& name : grabber_.videoCompressors())
    compressors << QString::fromStdString(name);
  FillChoiceList(Cbx_videoCompress, compressors, grabber_.videoCompressor());
  // Called without any activation, so showing the window pushes the shown device to the grabber
  // and fills the per-device lists.
  CBX_SysDEVChange();
  LoadQualityRows();
}

void TVideoSetForm_WDM::CBX_SysDEVChange() {
  values_.DevIndex = CBX_SysDEV->currentIndex();
  grabber_.setVideoDevice(values_.DevIndex);
  std::vector<VideoDevice> devices = grabber_.devices();
  // The index reached the grabber even when -1; with no valid device the size, input and standard
  // lists keep their old contents.
  if (values_.DevIndex < 0 || values_.DevIndex >= static_cast<int>(devices.size())) return;
  const VideoDevice& device = devices[values_.DevIndex];
  QStringList sizes, inputs, standards;
  for (const FrameSize& s : device.sizes)
    sizes << QStringLiteral("%1x%2").arg(s.width).arg(s.height);
  for (const std::string& input : device.inputs) inputs << QString::fromStdString(input);
  for (const std::string& standard : device.standards)
    standards << QString::fromStdString(standard);
  FillChoiceList(CBX_VideoSizes, sizes, values_.VideoSize);
  FillChoiceList(Cbx_VideoInput, inputs, values_.VideoInput);
  Btn_Tv->setEnabled(device.hasTuner);
  // With no standards the combo is only disabled, not cleared.
  Cbx_VideoStandard->setEnabled(!standards.isEmpty());
  if (!standards.isEmpty()) FillChoiceList(Cbx_VideoStandard, standards, values_.VideoStandard);
}

void TVideoSetForm_WDM::Button1Click() {
  // Starts from values_ so the compressor, set only by its handler, is kept; the other four
  // indices are reread and may be -1 when a list is empty.
  WdmSettings next = values_;
  next.DevIndex = CBX_SysDEV->currentIndex();
  next.VideoSize = CBX_VideoSizes->currentIndex();
  next.VideoInput = Cbx_VideoInput->currentIndex();
  next.VideoStandard = Cbx_VideoStandard->currentIndex();
  next.CompressType = 0;
  next.CompressMode = 1;
  next.RecordingSize = 0;
  // values_ changes only after the write succeeds; on failure it keeps the earlier settings.
  try {
    WriteWdmSettings(wdmPath_, next);
    values_ = next;
  } catch (const std::exception& e) {
    platform::messageSink().show(
        {e.what(), windowTitle().toStdString(), platform::MessageIcon::Error});
  }
}

void TVideoSetForm_WDM::restartPreview() {
  // Nothing happens while a recording runs or when no preview is running.
  if (grabber_.previewing() && !grabber_.recording()) grabber_.startPreview();
}

void TVideoSetForm_WDM::LoadQualityRows() {
  loading_ = true;
  boundOrder_.clear();
  for (int i : kBindOrder) BindQualityRow(i);
  loading_ = false;
}

void TVideoSetForm_WDM::BindQualityRow(int i) {
  Row& row = rows_[i];
  for (QObject* control : {static_cast<QObject*>(row.tbr), static_cast<QObject*>(row.chk),
                           static_cast<QObject*>(row.btn)})
    control->setProperty("Tag", i);
  boundOrder_.push_back(i);
  QualityProperty p = grabber_.quality(static_cast<Quality>(i));
  if (p.offered) {
    row.chk->setEnabled(p.automaticOffered);
    row.chk->setChecked(p.automatic);
    row.tbr->setEnabled(!p.automatic);
    row.btn->setEnabled(!p.automatic);
    // Range before value, so the value is not clamped to the old range: after the 0 to 1 range of
    // an unsupported property, setting 128 first would leave the slider at 1.
    row.tbr->setRange(p.minimum, p.maximum);
    row.tbr->setTickInterval(p.step);
    row.tbr->setValue(p.value);
  } else {
    row.tbr->setEnabled(false);
    row.tbr->setTickInterval(0);
    row.tbr->setRange(0, 1);
    row.tbr->setValue(1);
    row.chk->setEnabled(false);
    row.btn->setEnabled(false);
  }
}

void TVideoSetForm_WDM::ApplyQualityRow(int i) {
  if (loading_ || i < 0 || i >= kQualityCount) return;
  Row& row = rows_[i];
  // The final false is the only difference from the call in ApplyQualityDefault.
  grabber_.setQuality(static_cast<Quality>(i), row.chk->isChecked(), row.tbr->value(), false);
  row.tbr->setEnabled(!row.chk->isChecked());
  row.btn->setEnabled(!row.chk->isChecked());
}

void TVideoSetForm_WDM::ApplyQualityDefault(int i) {
  if (loading_ || i < 0 || i >= kQualityCount) return;
  Row& row = rows_[i];
  grabber_.setQuality(static_cast<Quality>(i), row.chk->isChecked(), row.tbr->value(), true);
  loading_ = true;
  // The reported value is copied back under loading_, so this setValue does not trigger
  // ApplyQualityRow and send the value again.
  row.tbr->setValue(grabber_.quality(static_cast<Quality>(i)).value);
  loading_ = false;
}

}  // namespace velmora::video
