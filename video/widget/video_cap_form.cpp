/*
 * The capture window shows a live preview, a foot-switch and capture control column, and a bottom
 * strip of still thumbnails or a list of recorded AVI files. Grabber callbacks from other threads
 * become posted tasks or queued calls on this window. Thumbnails are read on a one-thread pool and
 * tagged with a strip generation. Stills are queued: each is written to temp.bmp, held on a
 * single-shot timer, then cut to a JPEG using crop_, which is reread when WM_CUTRECT_SAVED
 * arrives. A timer polls the foot switch. FormShow follows construction; closeEvent tears down
 * once.
 */
#include "widget/video_cap_form.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/desktop_services.h"
#include "core/image_files.h"
#include "core/message_sink.h"
#include "core/still_files.h"
#include "core/tsan_annotations.h"
#include "exports/kelv_exports.h"
#include "exports/trimora_exports.h"
#include "qt/posted_task.h"
#include "qt/screen_fit.h"
#include "widget/video_set_form_wdm.h"

namespace velmora::video {

// The preview: the latest frame fitted into the panel; a double click says "ok".
class PreviewPanel : public QWidget {
 public:
  // A navy background fills whatever the fitted frame leaves uncovered. autoFillBackground is
  // needed for the palette colour to paint.
  explicit PreviewPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(p);
  }
  // Repaints itself and every viewer still alive. Viewers are QPointers, so a closed full-screen
  // view becomes null and is skipped.
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
    for (QWidget* viewer : viewers_)
      if (viewer) viewer->update();
  }
  const QImage& image() const { return image_; }
  void addViewer(QWidget* viewer) { viewers_.push_back(viewer); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    // The frame is fitted with its aspect ratio kept and then centred. For example, 640x480 in an
    // 800x400 panel becomes 533x400, drawn at x 133.
    QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    painter.drawImage(
        QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
        image_);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { platform::messageSink().show({"ok", ""}); }

 private:
  QImage image_;
  std::vector<QPointer<QWidget>> viewers_;
};

namespace {

// The full-screen picture: the preview's frames; a click or Esc ends it.
class FullScreenView : public QWidget {
 public:
  // A parentless top-level window that deletes itself on close. It reads the preview's current
  // image on every paint rather than keeping a copy.
  explicit FullScreenView(PreviewPanel* source) : QWidget(nullptr, Qt::Window), source_(source) {
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // source_ is a QPointer, so once the preview is gone the view just stays black.
    if (!source_ || source_->image().isNull()) return;
    QSize fitted = source_->image().size().scaled(size(), Qt::KeepAspectRatio);
    painter.drawImage(
        QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
        source_->image());
  }
  // Any mouse press closes the view; WA_DeleteOnClose then deletes it.
  void mousePressEvent(QMouseEvent*) override { close(); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) close();
  }

 private:
  QPointer<PreviewPanel> source_;
};

// kStillWaitMs is how long a still waits in temp.bmp before it is cut, and kFootPollMs is the
// foot-switch polling period. Panels are 137 px squares placed 139 px apart, leaving a 2 px gap.
constexpr int kStillWaitMs = 500;
constexpr int kFootPollMs = 20;
constexpr int kPanelSize = 137, kPanelStep = 139;

}  // namespace

TVideoCapForm::TVideoCapForm(const KelvState& state, CaptureEnvironment& env, CropLibrary& crop,
                             QWidget* parent)
    : QDialog(parent), state_(state), env_(env), cropLibrary_(crop) {
  // clock_ is the millisecond time base handed to the foot switch on each poll.
  clock_.start();
  // With one loader thread, thumbnails are read one at a time in the order they were queued.
  pictureLoader_.setMaxThreadCount(1);
  buildWindow();
  wdmPath_ = joinPath(env_.programFolder, kWdmSettingsFile);
  // Device settings come from the program folder; capture settings come from the base folder.
  wdm_ = ReadWdmSettings(wdmPath_);
  // The crop stays empty until FormShow reads config.xml.
  crop_ = CropRect{};
  settingsPath_ = joinPath(state_.baseFolder, kCaptureSettingsFile);
  settings_ = LoadCaptureSettings(settingsPath_);
  applyCaptureSettings();
  // With no port lister the list stays empty, and the editable combo still accepts a typed name.
  for (const std::string& port : env_.listPorts ? env_.listPorts() : std::vector<std::string>())
    ScomPortLst->addItem(QString::fromStdString(port));
  // Set again after the items are added, because adding the first item to an empty combo makes it
  // current and replaces the text.
  ScomPortLst->setCurrentText(QString::fromStdString(settings_.port));
  // The edit was filled from settings_.triggerMs. toInt gives 0 for text that is not a number.
  foot_.setDelay(Edt_FootJGtime->text().toInt());
  // The result of open is not checked here, unlike in BT_SaveScomClick.
  if (env_.footPort) env_.footPort->open(settings_.port);
  refreshRecordList();
  // This only reserves space; thumbnails_ can still grow past imageLimit.
  thumbnails_.reserve(settings_.imageLimit);

  Grabber& vg = *env_.grabber;
  vg.setVideoDevice(wdm_.DevIndex);
  vg.setVideoInput(wdm_.VideoInput);
  vg.setVideoSize(wdm_.VideoSize);
  vg.setAnalogVideoStandard(wdm_.VideoStandard);
  vg.setVideoCompressor(wdm_.Videocompresser);
  // Other threads post here through postTask, which event() runs.
  vg.setFrameListener([this] {
    // framePending_ coalesces frames. Only the first frame after onFrame has run posts a task, and
    // later ones are dropped until onFrame clears the flag and fetches the newest frame.
    if (!framePending_.exchange(true)) platform::postTask(this, [this] { onFrame(); });
  });
  // The grabber is this window's: what its pipeline reports comes here to be dealt with.
  vg.setOwnerPost(
      [this](std::function<void()> task) { platform::postTask(this, std::move(task)); });
  // Reported after the grabber's own call has returned: a message box waits for the user.
  vg.setErrorListener([this](const std::string& reason) {
    QMetaObject::invokeMethod(
        this, [this, reason] { onGrabberError(reason); }, Qt::QueuedConnection);
  });
  // RecordingEnd is copied into the lambda, so the queued call does not depend on the reference
  // passed to the listener.
  vg.setRecordingEndListener([this](const RecordingEnd& end) {
    QMetaObject::invokeMethod(
        this, [this, end] { onRecordingEnded(end); }, Qt::QueuedConnection);
  });
  // A failed start only shows the grabber's error; the window still opens and the foot poll still
  // starts.
  if (!vg.startPreview()) showError(vg.lastError());
  footPoll->start(kFootPollMs);
}

TVideoCapForm::~TVideoCapForm() {
  // Queued thumbnail jobs are dropped and the running one is awaited, so no job is still reading
  // while the form is destroyed.
  pictureLoader_.clear();
  pictureLoader_.waitForDone();
  // If the window was never closed, stills still in their wait are cut and saved now.
  if (!closed_) finishPendingStills();
  footPoll->stop();
  mtine->stop();
  // Listeners are cleared before stopPreview, so nothing is posted to this window during or after
  // the stop.
  env_.grabber->setFrameListener({});
  env_.grabber->setOwnerPost({});
  env_.grabber->setErrorListener({});
  env_.grabber->setRecordingEndListener({});
  env_.grabber->stopPreview();
  if (env_.footPort) env_.footPort->close();
  // The full-screen view has no parent, so it is deleted here rather than outliving the form.
  if (fullScreen_) delete fullScreen_.data();
  // Pairs with the init made in FormShow.
  cropLibrary_.free();
}

void TVideoCapForm::buildWindow() {
  setWindowTitle(QStringLiteral("视频采集"));
  setFont(QFont(QStringLiteral("宋体"), 9));
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(name);
    return b;
  };
  vp = new PreviewPanel(this);
  vp->setObjectName("vp");
  vp->setMinimumSize(320, 240);  // the frame is fitted into whatever the screen leaves

  // Right: control group.
  auto* control = new QGroupBox(QStringLiteral("控制"), this);
  auto* controlLayout = new QVBoxLayout(control);
  auto* footGroup = new QGroupBox(QStringLiteral("脚踏开关"), control);
  auto* footLayout = new QVBoxLayout(footGroup);
  ScomPortLst = new QComboBox(footGroup);
  ScomPortLst->setObjectName("ScomPortLst");
  ScomPortLst->setEditable(true);
  Edt_FootJGtime = new QLineEdit(QStringLiteral("200"), footGroup);
  Edt_FootJGtime->setObjectName("Edt_FootJGtime");
  auto* row1 = new QHBoxLayout;
  row1->addWidget(new QLabel(QStringLiteral("端口:"), footGroup));
  row1->addWidget(ScomPortLst);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(new QLabel(QStringLiteral("触发时间(ms)"), footGroup));
  row2->addWidget(Edt_FootJGtime);
  footLayout->addLayout(row1);
  footLayout->addLayout(row2);
  auto* functionGroup = new QGroupBox(QStringLiteral("功能"), footGroup);
  auto* functionLayout = new QHBoxLayout(functionGroup);
  // RG_foot index 0 to 3 follows this order. footFunction returns that index, FootAction casts it
  // to FootFunction, and settings_.function stores it.
  for (const char* text : {"拍图", "录像", "冻结", "多帧"}) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), functionGroup);
    RG_foot.push_back(radio);
    functionLayout->addWidget(radio);
  }
  RG_foot[0]->setChecked(true);
  footLayout->addWidget(functionGroup);
  BT_SaveScom = button("保存", "BT_SaveScom");
  footLayout->addWidget(BT_SaveScom);
  controlLayout->addWidget(footGroup);

  auto* pages = new QTabWidget(control);
  auto* videoPage = new QWidget;
  Button1 = button("视频设置", "Button1");
  (new QVBoxLayout(videoPage))->addWidget(Button1);
  auto* capturePage = new QWidget;
  auto* captureLayout = new QVBoxLayout(capturePage);
  Edt_videoRate = new QLineEdit(QStringLiteral("50"), capturePage);
  Edt_videoRate->setObjectName("Edt_videoRate");
  cbx_VideoSize = new QComboBox(capturePage);
  cbx_VideoSize->setObjectName("cbx_VideoSize");
  for (const char* size : kResolutions) cbx_VideoSize->addItem(size);
  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(new QLabel(QStringLiteral("帧率:"), capturePage));
  rateRow->addWidget(Edt_videoRate);
  rateRow->addWidget(new QLabel(QStringLiteral("帧/秒"), capturePage));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(QStringLiteral("分辨率"), capturePage));
  sizeRow->addWidget(cbx_VideoSize);
  captureLayout->addLayout(rateRow);
  captureLayout->addLayout(sizeRow);
  pages->addTab(videoPage, QStringLiteral("视频设置"));
  pages->addTab(capturePage, QStringLiteral("采集设置"));
  controlLayout->addWidget(pages);
  Btn_fulloScreen = button("全屏显示", "Btn_fulloScreen");
  RzBitBtn1 = button("裁剪设置", "RzBitBtn1");
  BT_Cap = button("采集图像", "BT_Cap");
  BT_free = button("冻结", "BT_free");
  // Tag 0 means the preview is live and 1 means frozen; BT_freeClick flips it.
  BT_free->setProperty("Tag", 0);
  BT_StartRecord = button("开始录像", "BT_StartRecord");
  BT_StopRecord = button("停止录像", "BT_StopRecord");
  // Stop stays disabled until a recording has started.
  BT_StopRecord->setEnabled(false);
  for (QPushButton* b :
       {Btn_fulloScreen, RzBitBtn1, BT_Cap, BT_free, BT_StartRecord, BT_StopRecord})
    controlLayout->addWidget(b);
  controlLayout->addStretch();
  ProgressBar = new QProgressBar(control);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setValue(0);
  controlLayout->addWidget(ProgressBar);

  // Bottom: thumbnails or recordings.
  BPC = new QStackedWidget(this);
  // The scroll area's inner widget is a horizontal strip that addThumbnail widens. It starts zero
  // wide and one panel high, and the area is 24 px taller than a panel.
  ImageBox_Left = new QScrollArea;
  ImageBox_Left->setObjectName("ImageBox_Left");
  ImageBox_Left->setWidget(new QWidget);
  ImageBox_Left->widget()->resize(0, kPanelSize);
  ImageBox_Left->setFixedHeight(kPanelSize + 24);
  RecordLst = new QTreeWidget;
  RecordLst->setObjectName("RecordLst");
  RecordLst->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"),
                              QStringLiteral("类型"), QStringLiteral("修改日期"),
                              QStringLiteral("属性"), QStringLiteral("文件夹")});
  RecordLst->setRootIsDecorated(false);
  BPC->addWidget(ImageBox_Left);
  BPC->addWidget(RecordLst);
  SB_pic = button("图片", "SB_pic");
  SB_record = button("录像", "SB_record");
  SpeedButton1 = button("浏览", "SpeedButton1");
  auto* pageButtons = new QVBoxLayout;
  for (QPushButton* b : {SB_pic, SB_record, SpeedButton1}) pageButtons->addWidget(b);

  // The control column scrolls when the screen is too low for it.
  auto* controlScroll = new QScrollArea(this);
  controlScroll->setObjectName("controlScroll");
  controlScroll->setFrameShape(QFrame::NoFrame);
  controlScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  controlScroll->setWidgetResizable(true);
  controlScroll->setWidget(control);
  // The minimum width leaves room for the control column plus a vertical scroll bar.
  controlScroll->setMinimumWidth(control->sizeHint().width() +
                                 controlScroll->verticalScrollBar()->sizeHint().width());

  auto* upper = new QHBoxLayout;
  upper->addWidget(vp, 1);
  upper->addWidget(controlScroll);
  auto* lower = new QHBoxLayout;
  lower->addWidget(BPC, 1);
  lower->addLayout(pageButtons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(upper, 1);
  layout->addLayout(lower);
  platform::fitWindowToScreen(this, QSize(993, 777));

  mtine = new QTimer(this);
  footPoll = new QTimer(this);
  stillTimer_ = new QTimer(this);
  stillTimer_->setSingleShot(true);
  connect(stillTimer_, &QTimer::timeout, this, [this] { finishStill(); });
  connect(mtine, &QTimer::timeout, this, [this] { multiFrameTick(); });
  connect(footPoll, &QTimer::timeout, this, [this] { pollFootSwitch(clock_.elapsed()); });
  connect(BT_Cap, &QPushButton::clicked, this, [this] { BT_CapClick(); });
  connect(BT_StartRecord, &QPushButton::clicked, this, [this] { BT_StartRecordClick(); });
  connect(BT_StopRecord, &QPushButton::clicked, this, [this] { BT_StopRecordClick(); });
  connect(BT_free, &QPushButton::clicked, this, [this] { BT_freeClick(); });
  connect(BT_SaveScom, &QPushButton::clicked, this, [this] { BT_SaveScomClick(); });
  connect(Btn_fulloScreen, &QPushButton::clicked, this, [this] {
    // Only one full-screen view exists at a time; fullScreen_ turns null once that view deletes
    // itself.
    if (fullScreen_) return;
    auto* view = new FullScreenView(vp);
    vp->addViewer(view);
    fullScreen_ = view;
    view->showFullScreen();
  });
  connect(RzBitBtn1, &QPushButton::clicked, this, [this] {
    // The crop dialog is pointed at temp.bmp, where the last still's frame was written.
    cropLibrary_.setCutPath(joinPath(state_.baseFolder, "temp.bmp"));
    cropLibrary_.show();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // Deleted on close; exec blocks until the settings dialog is finished.
    auto* settings = new TVideoSetForm_WDM(*env_.grabber, wdmPath_, this);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->FormShow();
    settings->exec();
  });
  // Page 0 is the thumbnail strip and page 1 the recordings. The selected page's button turns red
  // and the other turns black.
  auto showPage = [this](int page) {
    BPC->setCurrentIndex(page);
    SB_pic->setStyleSheet(page == 0 ? "color: red" : "color: black");
    SB_record->setStyleSheet(page == 1 ? "color: red" : "color: black");
  };
  connect(SB_pic, &QPushButton::clicked, this, [showPage] { showPage(0); });
  connect(SB_record, &QPushButton::clicked, this, [showPage] { showPage(1); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] {
    // An empty image folder opens "." instead.
    platform::urlOpener().open(state_.imageFolder.empty() ? "." : state_.imageFolder);
  });
}

void TVideoCapForm::applyCaptureSettings() {
  ScomPortLst->setCurrentText(QString::fromStdString(settings_.port));
  Edt_FootJGtime->setText(QString::number(settings_.triggerMs));
  // Stored values out of range keep the defaults that buildWindow set.
  if (settings_.function >= 0 && settings_.function < 4)
    RG_foot[settings_.function]->setChecked(true);
  if (settings_.resolution >= 0 && settings_.resolution < cbx_VideoSize->count())
    cbx_VideoSize->setCurrentIndex(settings_.resolution);
  // The stored frame rate is shown only when the settings file exists; otherwise the edit keeps
  // its default of 50.
  if (std::filesystem::exists(settingsPath_))
    Edt_videoRate->setText(QString::number(settings_.frameRate));
}

void TVideoCapForm::FormShow() {
  // config.xml is opened here, not in the constructor, so a problem with it surfaces from
  // FormShow.
  params_ = std::make_unique<TSystemParams>(joinPath(state_.baseFolder, "config.xml"));
  crop_ = readCropRect(*params_, 575);
  LoadCapturedImages();
  // This window's handle is passed as the notify window, so a crop save arrives in event() as
  // WM_CUTRECT_SAVED.
  cropLibrary_.init(state_.baseFolder, state_.applicationWindow, platform::windowHandle(this));
}

void TVideoCapForm::onFrame() {
  // The flag is cleared before fetching, so a frame arriving during the fetch posts a new task
  // instead of being lost.
  framePending_ = false;
  // The QImage only wraps frame->rgb as 3-byte BGR rows. copy() gives it its own pixels before
  // frame is destroyed when the if ends.
  if (std::optional<Frame> frame = env_.grabber->currentFrame(0))
    vp->setImage(QImage(frame->rgb.data(), frame->width, frame->height, frame->width * 3,
                        QImage::Format_BGR888)
                     .copy());
}

void TVideoCapForm::showError(const std::string& text) {
  platform::messageSink().show({text, windowTitle().toStdString(), platform::MessageIcon::Error});
}

TIMagePanelVrn* TVideoCapForm::addThumbnail(int n, const QString& path) {
  QWidget* strip = ImageBox_Left->widget();
  auto* panel = new TIMagePanelVrn(strip);
  // The first panel goes at x 2, and each later one goes kPanelStep right of the last thumbnail.
  // For example, after a panel at x 141 the next is at 280 and the strip widens to 419.
  int left = n == 0 ? 2 : thumbnails_.back()->x() + kPanelStep;
  panel->setGeometry(left, 0, kPanelSize, kPanelSize);
  strip->resize(left + kPanelSize + 2, kPanelSize);
  panel->setOwnParentColor(false);
  panel->Tag = n;
  panel->setPrint(false);
  // The caption numbers panels from 1, while Tag holds the 0-based index.
  panel->setCaption(QStringLiteral("第 %1 幅").arg(n + 1));
  panel->imagepath = path;
  panel->show();
  return panel;
}

void TVideoCapForm::ClearThumbnails() {
  for (QPointer<TIMagePanelVrn>& panel : thumbnails_)
    if (panel) {
      panel->setPicture(QImage());
      delete panel.data();
    }
  thumbnails_.clear();
  // strip_ is a generation counter. Results from jobs queued for the old strip carry the old
  // value, and pictureLoaded drops them.
  ++strip_;
  // Jobs not yet started are discarded. A running job finishes, and its result fails the
  // generation check.
  pictureLoader_.clear();
  picturesLoading_ = 0;
  // A still waiting on the timer loses its panel here; finishStill appends a new one if the cut
  // succeeds.
  if (pendingPanel_) delete pendingPanel_.data();
  ImageBox_Left->widget()->resize(0, kPanelSize);
  ImageBox_Left->horizontalScrollBar()->setValue(0);
}

void TVideoCapForm::LoadCapturedImages() {
  ClearThumbnails();
  std::vector<std::string> names = ListFiles(state_.imageFolder, "*.jpg", "", false);
  if (names.empty()) return;
  // The bar's maximum is the last index, and pictureLoaded moves it as each picture arrives. A
  // single file gives a maximum of 0.
  ProgressBar->setMaximum(static_cast<int>(names.size()) - 1);
  for (size_t i = 0; i < names.size(); ++i) {
    QString full = QString::fromStdString(joinPath(state_.imageFolder, names[i]));
    // Skipped names leave no gap, because n counts the panels added so far, not i.
    if (!QFileInfo(full).isFile()) continue;
    int n = static_cast<int>(thumbnails_.size());
    thumbnails_.push_back(addThumbnail(n, full));
    loadThumbnail(n, full);
  }
}

// The panel's thumbnail is read and scaled on the loader thread; the panel keeps only that.
void TVideoCapForm::loadThumbnail(int index, const QString& path) {
  // picturesLoading_ counts jobs still outstanding, and the bar resets when it returns to zero.
  ++picturesLoading_;
  auto* job = new ThumbnailJob(this, strip_, index, path);
  platform::handOver(job);
  // The pool deletes the job after run, since QRunnable auto-deletes by default.
  pictureLoader_.start(job);
}

TVideoCapForm::ThumbnailJob::ThumbnailJob(TVideoCapForm* form, uint64_t strip, int index,
                                          QString path)
    : form_(form), strip_(strip), index_(index), path_(std::move(path)) {}

void TVideoCapForm::ThumbnailJob::run() {
  platform::takeOver(this);
  Thumbnail thumbnail = readThumbnail(path_, QSize(kPanelSize, kPanelSize));
  // Everything is captured by value, because the job is deleted once run returns.
  platform::postTask(form_, [form = form_, strip = strip_, index = index_, thumbnail] {
    form->pictureLoaded(strip, index, thumbnail);
  });
}

void TVideoCapForm::pictureLoaded(uint64_t strip, int index, const Thumbnail& thumbnail) {
  if (strip != strip_) return;
  // The index and null checks skip panels that were deleted or never added.
  if (index < static_cast<int>(thumbnails_.size()) && thumbnails_[index])
    thumbnails_[index]->setThumbnail(thumbnail.image, thumbnail.pictureSize);
  ProgressBar->setValue(index);
  // Only the last outstanding result resets the bar; ClearThumbnails zeroes the count for jobs it
  // abandons.
  if (--picturesLoading_ == 0) ProgressBar->setValue(0);
}

void TVideoCapForm::BT_CapClick() { CaptureStill(); }

bool TVideoCapForm::CaptureStill() {
  std::optional<Frame> frame = env_.grabber->currentFrame(2000);
  if (!frame) {
    // Whatever the source last reported (a recording's failure, say) was reported then.
    showError("没有视频信号");
    return false;
  }
  // Frames are queued, so triggers that arrive during a still's wait are each saved in turn. The
  // next one starts at once only when the timer is idle.
  queuedStills_.push_back(std::move(*frame));
  if (!stillTimer_->isActive()) return startNextStill();
  return true;
}

// The next queued frame to temp.bmp and its panel into the strip; the cut follows on the timer.
bool TVideoCapForm::startNextStill() {
  // A frame whose temp.bmp cannot be written is reported and skipped, and the loop tries the next
  // one. false means the queue ran dry without starting a still.
  while (!queuedStills_.empty()) {
    Frame frame = std::move(queuedStills_.front());
    queuedStills_.pop_front();
    try {
      writeBmpFile(joinPath(state_.baseFolder, "temp.bmp"), frame);
    } catch (const std::exception& e) {
      showError(e.what());
      continue;
    }
    int n = static_cast<int>(thumbnails_.size());
    // The panel has no path yet; it joins thumbnails_ only in finishStill, once the JPEG exists.
    pendingPanel_ = addThumbnail(n, QString());
    // setValue is clamped to the scroll bar's range, so this keeps the newest panel in view.
    ImageBox_Left->horizontalScrollBar()->setValue(n == 0 ? 0 : pendingPanel_->x() + kPanelSize);
    // finishPendingStills can also end this wait early by calling finishStill directly.
    stillTimer_->start(kStillWaitMs);
    return true;
  }
  return false;
}

void TVideoCapForm::finishStill() {
  stillTimer_->stop();
  std::string name = freeStillPath(state_.imageFolder, localStampNow());
  // The pending panel is taken and cleared before cropping, so only this call handles it from here
  // on.
  QPointer<TIMagePanelVrn> panel = pendingPanel_;
  pendingPanel_.clear();
  if (CropToJpeg(name)) {
    // The strip was rebuilt meanwhile: the still goes at its end.
    if (!panel) panel = addThumbnail(static_cast<int>(thumbnails_.size()), QString());
    panel->imagepath = QString::fromStdString(name);
    thumbnails_.push_back(panel);
    // Loaded through the pool like the others, at its new index at the end of thumbnails_.
    loadThumbnail(static_cast<int>(thumbnails_.size()) - 1, panel->imagepath);
    env_.beeper->beep(800, 200);
  } else if (panel) {
    delete panel.data();
  }
  // Each finished still, whether it succeeded or failed, starts the next queued one, and that
  // restarts the timer. With an empty queue the timer stays off.
  startNextStill();
}

// Stills already triggered are cut and saved at once, without their wait.
void TVideoCapForm::finishPendingStills() {
  while (stillTimer_->isActive()) finishStill();
}

bool TVideoCapForm::CropToJpeg(const std::string& name) {
  try {
    // temp.bmp must still hold this still's frame; startNextStill writes the next frame only after
    // this call.
    still_.cropBmpToJpegFile(joinPath(state_.baseFolder, "temp.bmp"), crop_, name);
    return true;
  } catch (const std::exception& e) {
    showError(e.what());
    return false;
  }
}

void TVideoCapForm::BT_StartRecordClick() {
  // On failure the buttons stay as they are and the grabber's error is shown.
  if (!env_.grabber->startRecording(state_.imageFolder)) {
    showError(env_.grabber->lastError());
    return;
  }
  env_.beeper->beep(900, 1000);
  BT_StartRecord->setEnabled(false);
  BT_StopRecord->setEnabled(true);
  env_.beeper->beep(1000, 600);
}

// The file is finished without the window waiting: the buttons, the beeps and the list follow
// when it is closed (onRecordingEnded). Until then neither button can be pressed.
void TVideoCapForm::BT_StopRecordClick() {
  // Returns at once when the grabber reports no recording.
  if (!env_.grabber->recording()) return;
  BT_StopRecord->setEnabled(false);
  // stopping_ marks a stop the user asked for, so onRecordingEnded plays three short beeps. An end
  // caused by failure leaves the flag false.
  stopping_ = true;
  env_.grabber->stopRecording();
}

// A recording's file is closed, after Stop or a failure (the grabber has gone back to the
// preview by itself): the buttons and the list follow; a failure says why and what was kept.
void TVideoCapForm::onRecordingEnded(const RecordingEnd& end) {
  // Once closed, the window ignores further recording reports.
  if (closed_) return;
  BT_StartRecord->setEnabled(true);
  BT_StopRecord->setEnabled(false);
  // std::exchange reads and clears the flag in one step, so each stop beeps exactly once: three
  // beeps with two 50 ms pauses between them.
  if (std::exchange(stopping_, false))
    for (int i = 0; i < 3; ++i) {
      env_.beeper->beep(1000, 100);
      if (i < 2) env_.beeper->pause(50);
    }
  refreshRecordList();
  if (end.failed) showError(end.message);
}

// The source failed while no recording ran (the device went away).
void TVideoCapForm::onGrabberError(const std::string& reason) {
  if (closed_) return;
  showError(reason);
}

void TVideoCapForm::BT_freeClick() {
  // Tag 0 freezes and 1 thaws; any other value does nothing.
  int tag = BT_free->property("Tag").toInt();
  if (tag == 0) {
    env_.grabber->pausePreview();
    BT_free->setProperty("Tag", 1);
    BT_free->setText(QStringLiteral("解冻"));
  } else if (tag == 1) {
    env_.grabber->resumePreview();
    BT_free->setProperty("Tag", 0);
    BT_free->setText(QStringLiteral("冻结"));
  }
}

// Stopping reloads the strip so the JPEGs written by the ticks appear, then plays one long and two
// short beeps. Starting sets the tick interval from settings_.frameRate.
void TVideoCapForm::MultiFrameToggle() {
  if (multiRunning_ && !multiStopped_) {
    multiStopped_ = true;
    multiRunning_ = false;
    mtine->stop();
    LoadCapturedImages();
    env_.beeper->beep(900, 300);
    env_.beeper->pause(50);
    env_.beeper->beep(900, 100);
    env_.beeper->pause(50);
    env_.beeper->beep(900, 100);
  } else {
    multiStopped_ = false;
    multiRunning_ = true;
    mtine->setInterval(multiFrameIntervalMs(settings_.frameRate));
    env_.beeper->beep(900, 900);
    mtine->start();
  }
}

void TVideoCapForm::multiFrameTick() {
  if (!multiRunning_ || multiStopped_) return;
  std::optional<Frame> frame = env_.grabber->currentFrame(0);
  // A tick without a frame writes nothing and keeps the run going.
  if (!frame) return;
  try {
    still_.writeJpegFile(freeStillPath(state_.imageFolder, localStampNow()),
                         still_.crop(*frame, crop_));
  } catch (const std::exception& e) {
    // The guard above means the run is on, so the toggle takes its stop branch before the error is
    // shown.
    MultiFrameToggle();
    showError(e.what());
  }
}

void TVideoCapForm::refreshRecordList() {
  RecordLst->clear();
  for (const std::string& name : ListFiles(state_.imageFolder, "*.avi", "", false)) {
    QFileInfo info(QString::fromStdString(joinPath(state_.imageFolder, name)));
    if (!info.isFile()) continue;
    auto* item = new QTreeWidgetItem(RecordLst);
    item->setText(0, info.fileName());
    // Sizes round up to whole KB: 1 byte shows as 1 KB, 2048 bytes as 2 KB, and 0 bytes as 0 KB.
    item->setText(1, QString::number((info.size() + 1023) / 1024) + " KB");
    item->setText(2, QStringLiteral("AVI"));
    item->setText(3, info.lastModified().toString("yyyy-MM-dd hh:mm"));
    // "A" marks a writable file and "R" a read-only one.
    item->setText(4, info.isWritable() ? "A" : "R");
    item->setText(5, info.absolutePath());
  }
}

int TVideoCapForm::footFunction() const {
  for (size_t i = 0; i < RG_foot.size(); ++i)
    if (RG_foot[i]->isChecked()) return static_cast<int>(i);
  // Falls back to 0, the still function, when no radio button is checked.
  return 0;
}

void TVideoCapForm::pollFootSwitch(int64_t nowMs) {
  if (!env_.footPort) return;
  // nowMs is the time clock_ has run since construction.
  switch (foot_.poll(*env_.footPort, nowMs)) {
    case FootEvent::PortError:
      showError("串口错误！");
      break;
    case FootEvent::Act:
      FootAction();
      break;
    case FootEvent::Armed:
    case FootEvent::None:
      break;
  }
}

void TVideoCapForm::FootAction() {
  switch (static_cast<FootFunction>(footFunction())) {
    case FootFunction::Still:
      BT_CapClick();
      break;
    case FootFunction::Record:
      // Whether Start is enabled decides the action. While a stop is finishing both buttons are
      // disabled, so a press reaches BT_StopRecordClick and its recording() check.
      if (BT_StartRecord->isEnabled())
        BT_StartRecordClick();
      else
        BT_StopRecordClick();
      break;
    case FootFunction::Freeze:
      BT_freeClick();
      break;
    case FootFunction::MultiFrame:
      MultiFrameToggle();
      break;
  }
}

void TVideoCapForm::BT_SaveScomClick() {
  // The method works on a copy, so a parse or save failure leaves settings_, the foot switch and
  // the port untouched.
  CaptureSettings next = settings_;
  try {
    next.triggerMs = StrToInt(Edt_FootJGtime->text().toStdString());
    next.frameRate = StrToInt(Edt_videoRate->text().toStdString());
  } catch (const std::exception& e) {
    showError(e.what());
    return;
  }
  next.port = ScomPortLst->currentText().toStdString();
  next.function = footFunction();
  next.resolution = cbx_VideoSize->currentIndex();
  try {
    SaveCaptureSettings(settingsPath_, next);
  } catch (const std::exception& e) {
    showError(e.what());
    return;
  }
  // The frame rate and image limit in force change only with the next window.
  settings_.port = next.port;
  settings_.triggerMs = next.triggerMs;
  settings_.function = next.function;
  settings_.resolution = next.resolution;
  // The running delay is stopped before the new trigger time applies.
  foot_.stopDelay();
  foot_.setDelay(next.triggerMs);
  // SerialModemLines::open closes the old port first, and a failed reopen is reported.
  if (env_.footPort && !env_.footPort->open(next.port)) showError("串口错误！");
}

bool TVideoCapForm::event(QEvent* e) {
  // Tasks posted from other threads through postTask run here before anything else.
  if (platform::runPostedTask(this, e)) return true;
  if (e->type() == platform::WindowMessageEvent::eventType()) {
    auto* m = static_cast<platform::WindowMessageEvent*>(e);
    // The crop dialog has saved, so config.xml is reopened and crop_ reread. If either step
    // throws, the old params_ and crop_ stay.
    if (m->message() == WM_CUTRECT_SAVED) {
      try {
        params_ = std::make_unique<TSystemParams>(joinPath(state_.baseFolder, "config.xml"));
        crop_ = readCropRect(*params_, 0);
      } catch (const std::exception& ex) {
        showError(ex.what());
      }
    }
    // Every window message is consumed here, not only WM_CUTRECT_SAVED.
    return true;
  }
  return QDialog::event(e);
}

void TVideoCapForm::closeEvent(QCloseEvent* e) {
  if (!closed_) {
    // closed_ makes this teardown run once. Afterwards the destructor skips finishPendingStills,
    // and late grabber reports are ignored.
    closed_ = true;
    mtine->stop();
    footPoll->stop();
    // Pending stills are saved before the preview stops, and only then are the strip and its
    // loader jobs dropped.
    finishPendingStills();
    env_.grabber->stopPreview();
    ClearThumbnails();
    platform::postMessage(state_.notifyWindow, WM_VIDEOCAP_CLOSED, KELV_CLOSED_WPARAM,
                          KELV_CLOSED_LPARAM);
  }
  QDialog::closeEvent(e);
}

// Esc and reject go through close() first, so closeEvent's teardown runs. Once closed_ is set, the
// base reject applies.
void TVideoCapForm::reject() {
  if (!closed_)
    close();
  else
    QDialog::reject();
}

}  // namespace velmora::video
