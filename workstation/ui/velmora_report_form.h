#pragma once
// The main window of the report workstation: the study's series and images in the hosted viewer
// control, the patient page, the six report image slots, the report texts, the findings
// templates, the captured stills, and the settings and about pages.

#include <QDateEdit>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "com/com_client.h"
#include "viewer/component/isorvane.h"
#include "workstation/core/capture_library.h"
#include "workstation/core/case_store.h"
#include "workstation/core/database.h"
#include "workstation/core/hand_over.h"
#include "workstation/core/host_study_db.h"
#include "workstation/core/report_session.h"
#include "workstation/core/settings.h"
#include "workstation/core/template_store.h"
#include "workstation/core/window_drag.h"
#include "workstation/ui/repeat_guard.h"
#include "workstation/ui/report_form_hooks.h"
#include "workstation/ui/report_slot.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QScrollArea;
class QToolBar;
class QSlider;
class QTabWidget;
namespace velmora::workstation {
class PageControl;
}
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;

namespace velmora::platform {
class ComponentHost;
}

namespace velmora::workstation {

class SorvaneEvents;
class Tmyimage;
class Tfd_imageform;

struct ReportFormOptions {
  QString appPath;                    // the program folder, with its trailing "/"
  CaptureLibrary* capture = nullptr;  // not owned; nullptr: no capture library
  // Asks the program to end once start-up has run (default: a queued QCoreApplication::quit).
  std::function<void()> requestQuit;
  // The input box: the answer, or the default when cancelled (default: QInputDialog).
  std::function<QString(const QString& caption, const QString& prompt, const QString& value)>
      inputBox;
  // Starts the drag of the viewer onto the slots (default: a QDrag after the current event).
  std::function<void()> startViewerDrag;
  // The printing, case search and lookup-list actions (the program supplies them).
  ReportFormHooks hooks;
};

class TVelmoraReportForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TVelmoraReportForm(ReportFormOptions options, QWidget* parent = nullptr);
  ~TVelmoraReportForm() override;

  // ---- state others read (printing, case search) ----
  const QString& appPath() const { return AppPath; }
  const QString& caseDir() const { return session_->caseDir(); }
  const VELMORASTUDYINFO2& studyInfo() const { return session_->studyInfo(); }
  ReportSession& session() { return *session_; }
  const WorkstationSettings& settings() const { return settings_; }
  CaseStore* caseStore() { return caseStore_ ? &*caseStore_ : nullptr; }
  TemplateStore* templateStore() { return templateStore_ ? &*templateStore_ : nullptr; }
  QString currentStudyUid() const;
  bool terminateRequested() const { return terminateRequested_; }
  QString getDesktopPath() const;
  QImage slotPicture(int slot) const;
  // The viewer control, loaded after the window's first paint or at its first use.
  platform::ComPtr<viewer::ISorvane> viewer() {
    ensureViewer();
    return viewer_;
  }

  // ---- the window's operations ----
  void FormShow();
  bool OpenStudyRecord(const QString& uid);
  void OpenCaseFromConfig();
  void newCase();  // "新病例"
  void ClearPatientFields();
  void LoadSeriesTree(const QString& studyUid);
  void LoadImageNodes(const QString& key, QTreeWidgetItem* node);
  void ImageTreeChange();
  void OpenDicomImageExecute();
  void ShowModelPanel(bool show);
  void Action_ModelShowExecute();
  void setTemplateContentOpen(bool open);  // the template content panel, 350 high where it fits
  void showSettingsPage();
  void showAboutPage();
  void saveSettingsPage();  // "保存(&S)"
  void backFromSettings();  // "返回(&B)"

  // Viewer events (also called by the event sink).
  void Sorvane1MouseDown(int button, int x, int y);
  void Sorvane1MouseMove(int x, int y);
  void Sorvane1MouseUp(int button);

  // Report images and stills.
  void selectSlot(int slot);
  void fillSlotFromViewer(int slot);
  void fillSlotFromStill(int slot, const QString& stillFile);
  void dropOnSlot(int slot, DragSource source, const QString& stillFile);
  void deleteSelectedSlot();  // "删除(&D)"
  void LoadSlotImages(const QString& folder);
  void ClearSlotImages();
  void LoadCapturedImages();
  void openCapture();  // "视频采集"
  void setHoverZoom(bool on);

  // Templates.
  void LoadModChildren(qint64 parentKey, QTreeWidgetItem* parent);
  void ReloadModChildren();
  void ModTreesClick();
  void AddModClick();
  void AddChildModeClick();
  void EditModeClick();
  void DeleteModeClick();
  void AddModToReportExecute();
  void copyReportToTemplate();

  // The report.
  bool saveReport();  // false unless the row and every report image are on disk
  bool LoadReport(const QString& uid);
  void LoadDictionaries();
  void departmentChanged();

  // ---- widgets, named as the window always named them (tests reach them through these) ----
  struct Widgets {
    QWidget* LeftPanel = nullptr;
    QTabWidget* LeftPC = nullptr;
    platform::ComponentHost* Sorvane1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QTreeWidget* ImageTree = nullptr;
    QLabel* cap_countlable = nullptr;
    QCheckBox* Check_dongTaiFD = nullptr;
    QScrollArea* Image_box = nullptr;
    QWidget* Image_boxContents = nullptr;
    QFrame* PicFrm = nullptr;
    QListWidget* RecordLst = nullptr;
    QLabel* Top_Title_Panel = nullptr;
    PageControl* MainRepPageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* SysSetSheet = nullptr;
    QWidget* AboutSheet = nullptr;
    QWidget* PatinInfoPanel = nullptr;
    QWidget* PicPanel = nullptr;
    QWidget* AboutPanel = nullptr;
    QLineEdit* PatientName_Edit = nullptr;
    QLineEdit* Cname_edit = nullptr;
    QLineEdit* Age_Edit = nullptr;
    QComboBox* Sex_Cmbx = nullptr;
    QLineEdit* Binglihao_edit = nullptr;
    QLineEdit* FangSheHao_Edit = nullptr;
    QLineEdit* ZhuYuanNum_Edit = nullptr;
    QLineEdit* BedNum_edit = nullptr;
    QDateEdit* StudyDate = nullptr;
    QComboBox* SongJianPart_CmBx = nullptr;
    QComboBox* SonnJianyiShi_CmBx = nullptr;
    QComboBox* JianChaBuWei_CmBx = nullptr;
    QComboBox* JianChaFa_CmBx = nullptr;
    QComboBox* JianChaSheBei_Cmx = nullptr;
    QComboBox* ReportDoctor_Cbx = nullptr;
    QComboBox* ShenHeDoctor_cbx = nullptr;
    QComboBox* BaoGaoTitle_CmBx = nullptr;
    QLabel* L_pid = nullptr;
    QLabel* L_studyid = nullptr;
    std::array<ReportSlot*, 6> reportSlots{};
    QTextEdit* jc_sj = nullptr;
    QTextEdit* jc_jl = nullptr;
    QWidget* MScrollBox = nullptr;
    QWidget* Mod_NeiRongPanel = nullptr;
    QTextEdit* Mod_sj = nullptr;
    QTextEdit* Mod_jl = nullptr;
    QWidget* ModelPanel = nullptr;
    QTreeWidget* ModTrees = nullptr;
    QLineEdit* SetHostNameEdit = nullptr;
    QComboBox* PrintPaperEdit = nullptr;
    QCheckBox* Check_notShowWord = nullptr;
    QCheckBox* Check_priview = nullptr;
    QCheckBox* Check_ExixWord = nullptr;
    QLineEdit* WaitTime_Edit = nullptr;
    QComboBox* CbxFontSize = nullptr;
    QCheckBox* Check_useVideoCap = nullptr;
    QAction* showHideLeftPanel = nullptr;
    QAction* Action_ModelShow = nullptr;
    QAction* TB_VideoCap = nullptr;
    QAction* SaveReport = nullptr;
    QAction* OpenDicomImage = nullptr;
    QAction* newCaseAction = nullptr;
    QLabel* SB = nullptr;
    QProgressBar* SBProg = nullptr;
  };
  const Widgets& ui() const { return w_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  QWidget* buildLeftPanel();
  QWidget* buildPatientPage();
  QWidget* buildSlotsPage();
  QWidget* buildTextPage();
  void buildSettingsPage();  // once, when first shown
  void loadSettingsPage();
  void buildAboutPage();  // once, when first shown
  QWidget* buildTemplateContentPanel();
  QWidget* buildTemplatePanel();
  void FormCreate();
  void connectDatabases();
  void applyFontSize(int size);
  void refitWindow(QSize leastBefore);
  void bindReportFields();
  void fillSlot(int slot, const QImage& image);
  void setTrackBars();
  void WindowTrackBarChange();
  void setLeftPanelOn(bool on);
  void openHandedOverCase(bool fillImagePanelNow);
  void fillImagePanel();
  void loadCaseImages();
  void fitTemplateContent(QSize column);
  int templateContentMinimum(int width) const;
  void fitReportTexts(int height);
  void updateCentreMinimum();
  QSize screenRoom() const;
  void fitOnScreen();
  void setTabsForPage(QWidget* page);
  void reloadRecordings();
  void showThumbnailHover(Tmyimage* image);
  void hideThumbnailHover(Tmyimage* image);
  void appendParagraph(QTextEdit* edit, const QString& text);
  void addTemplateNode(bool child);
  std::optional<qint64> nodeKey(QTreeWidgetItem* item) const;
  QString inputBox(const QString& caption, const QString& prompt, const QString& value);

  ReportFormOptions options_;
  Widgets w_;
  QString AppPath;
  QString hostDatabaseFile_;
  QString hostImageStore_;
  WorkstationSettings settings_;
  bool settingsKeyOpened_ = false;
  bool terminateRequested_ = false;
  bool shownOnce_ = false;
  bool firstPaintDone_ = false;
  bool imagePanelFillPending_ = false;  // the closed panel is filled once it opens or is painted
  bool trackBarsBound_ = false;
  bool hoverZoom_ = false;
  bool kelvInitialised_ = false;
  bool templateContentOpen_ = false;
  QString fontSizeText_ = QStringLiteral("12");  // CbxFontSize's text until the page is built
  QWidget* centre_ = nullptr;
  QScrollArea* centreArea_ = nullptr;
  QScrollArea* imagesArea_ = nullptr;
  QToolBar* tools_ = nullptr;
  RepeatGuard newCaseGuard_;  // "新病例"

  Database modconnect_;
  Database MainConnnect_;
  Database velmoraDBConnect_;
  std::optional<CaseStore> caseStore_;
  std::optional<TemplateStore> templateStore_;
  std::optional<HostStudyDb> hostDb_;
  class FormReportView;
  std::unique_ptr<ReportView> reportView_;
  std::unique_ptr<ReportSession> session_;

  void ensureViewer();
  platform::ComPtr<viewer::ISorvane> viewer_;
  bool viewerLoadTried_ = false;
  SorvaneEvents* events_ = nullptr;
  WindowDrag drag_;

  std::vector<Tmyimage*> thumbnails_;
  std::size_t thumbnailCapacity_ = 100;
  Tfd_imageform* zoomForm_ = nullptr;
};

}  // namespace velmora::workstation
