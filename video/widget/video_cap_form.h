#pragma once
// The capture window "视频采集": live preview, stills cut to the crop rectangle into the image
// folder, recordings, freeze, the thumbnail strip, the recordings list, the foot switch.
//
// Threads: the window and all its state belong to the user-interface thread, which also owns the
// grabber (see gst_grabber.h). Other threads only post to it: the picture loader (one thread of
// the window's own) reads and scales still files and posts each thumbnail; the grabber's
// streaming threads post that a frame arrived (`framePending_`) or that the source failed.

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRunnable>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "core/capture_settings.h"
#include "core/crop_rect.h"
#include "core/foot_switch.h"
#include "core/image_files.h"
#include "core/system_params.h"
#include "core/wdm_settings.h"
#include "widget/capture_environment.h"
#include "widget/image_panel_vrn.h"
#include "widget/kelv_library.h"

namespace velmora::video {

class PreviewPanel;

class TVideoCapForm : public QDialog {
  Q_OBJECT
 public:
  // FormCreate: device settings, capture settings, foot switch port, recordings list, preview.
  TVideoCapForm(const KelvState& state, CaptureEnvironment& env, CropLibrary& crop,
                QWidget* parent = nullptr);
  ~TVideoCapForm() override;

  // FormShow: crop rectangle from config.xml (throws SystemParamsError when it is missing or
  // damaged), thumbnails, crop library initialised.
  void FormShow();

  void BT_CapClick();
  // One still of the current frame: it goes to temp.bmp, is cut and saved 500 ms later, and the
  // 800 Hz beep sounds once the JPEG is on disk. A trigger while a still is in progress waits its
  // turn. False when no frame came.
  bool CaptureStill();
  // Cuts temp.bmp to the crop rectangle into `name`.
  bool CropToJpeg(const std::string& name);
  void BT_StartRecordClick();
  void BT_StopRecordClick();
  void BT_freeClick();
  void MultiFrameToggle();
  // Rebuilds the strip at once; the pictures are read and scaled to thumbnails on a thread of
  // the window's own and shown as they arrive, so opening the window does not wait for them.
  // A panel keeps only its thumbnail.
  void LoadCapturedImages();
  void ClearThumbnails();
  void BT_SaveScomClick();
  void FootAction();

  const CropRect& cropRect() const { return crop_; }
  int thumbnailCount() const { return static_cast<int>(thumbnails_.size()); }
  TIMagePanelVrn* thumbnail(int i) const { return thumbnails_.at(i); }
  bool stillInProgress() const { return stillTimer_->isActive(); }
  int picturesLoading() const { return picturesLoading_; }
  bool multiFrameRunning() const { return multiRunning_ && !multiStopped_; }
  const CaptureSettings& captureSettings() const { return settings_; }
  const WdmSettings& wdmSettings() const { return wdm_; }
  Grabber& grabber() { return *env_.grabber; }
  FootSwitch& footSwitch() { return foot_; }
  const std::string& settingsPath() const { return settingsPath_; }
  const std::string& wdmPath() const { return wdmPath_; }
  // One poll of the foot switch at `nowMs` (the window's poll timer calls it with its clock).
  void pollFootSwitch(int64_t nowMs);

  QPushButton *BT_Cap, *BT_free, *BT_StartRecord, *BT_StopRecord, *Btn_fulloScreen, *RzBitBtn1,
      *Button1;
  QPushButton *SB_pic, *SB_record, *SpeedButton1, *BT_SaveScom;
  QComboBox *ScomPortLst, *cbx_VideoSize;
  QLineEdit *Edt_FootJGtime, *Edt_videoRate;
  std::vector<QRadioButton*> RG_foot;
  QTreeWidget* RecordLst;
  QStackedWidget* BPC;
  QScrollArea* ImageBox_Left;
  QProgressBar* ProgressBar;
  QTimer *mtine, *footPoll;
  PreviewPanel* vp;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void buildWindow();
  void applyCaptureSettings();
  void refreshRecordList();
  bool startNextStill();
  void finishStill();
  void finishPendingStills();
  void multiFrameTick();
  TIMagePanelVrn* addThumbnail(int n, const QString& path);
  void showError(const std::string& text);
  void onFrame();
  void onGrabberError(const std::string& reason);
  void onRecordingEnded(const RecordingEnd& end);
  // One still's thumbnail, read on the loader thread and posted to the window.
  class ThumbnailJob : public QRunnable {
   public:
    ThumbnailJob(TVideoCapForm* form, uint64_t strip, int index, QString path);
    void run() override;

   private:
    TVideoCapForm* form_;
    uint64_t strip_;
    int index_;
    QString path_;
  };
  void loadThumbnail(int index, const QString& path);
  void pictureLoaded(uint64_t strip, int index, const Thumbnail& thumbnail);
  int footFunction() const;

  KelvState state_;
  CaptureEnvironment& env_;
  CropLibrary& cropLibrary_;
  WdmSettings wdm_;
  CaptureSettings settings_;
  std::string settingsPath_, wdmPath_;
  CropRect crop_;
  std::unique_ptr<TSystemParams> params_;
  std::vector<QPointer<TIMagePanelVrn>> thumbnails_;
  QPointer<TIMagePanelVrn> pendingPanel_;
  std::deque<Frame> queuedStills_;
  StillBuffers still_;
  QThreadPool pictureLoader_;
  uint64_t strip_ = 0;  // counts strip rebuilds; pictures of an earlier strip are dropped
  int picturesLoading_ = 0;
  bool stopping_ = false;  // Stop was pressed and the file is being finished
  QTimer* stillTimer_;
  bool multiStopped_ = true, multiRunning_ = false;
  FootSwitch foot_;
  QElapsedTimer clock_;
  bool closed_ = false;
  std::atomic<bool> framePending_{false};
  QPointer<QWidget> fullScreen_;
};

}  // namespace velmora::video
