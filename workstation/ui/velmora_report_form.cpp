// The main window: its frame, start-up, settings and about pages, the show sequence and opening
// a case, the series tree and the hosted viewer control.
#include "workstation/ui/velmora_report_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/desktop_services.h"
#include "core/message_sink.h"
#include "qt/about_box.h"
#include "qt/component_host.h"
#include "qt/qt_desktop_services.h"
#include "qt/screen_fit.h"
#include "qt/winmsg.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/report_images.h"
#include "workstation/core/schema_scripts.h"
#include "workstation/core/search_text_fill.h"
#include "workstation/ui/fd_imageform.h"
#include "workstation/ui/key_letters.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/report_form_hooks.h"
#include "workstation/ui/sorvane_events.h"
#include "workstation/ui/tmyimage.h"
#include "workstation/ui/tool_bar_icons.h"
#include "workstation/ui/wrap_layout.h"

namespace velmora::workstation {

namespace {

constexpr int kLeftPanelWidth = 252;
constexpr int kModelPanelWidth = 190;
constexpr int kModelPanelDesignWidth = 32;
constexpr int kRoleKey = Qt::UserRole;
constexpr int kStillsBoxWidth = 248;
constexpr int kContentPanelHeight = 350;
constexpr int kReportTextsCaptions = 43;  // the two captions over the report text boxes
constexpr QSize kDesignedSize(1145, 773);

std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(path.toStdString());
}

void message(const QString& text) { platform::showMessage(text.toStdString()); }

// What opening a case has to tell: its failure, or each notice.
void showOpened(const Result<QStringList>& opened) {
  if (!opened.succeeded()) return platform::showMessage(opened.reason());
  for (const QString& notice : *opened) message(notice);
}

QLabel* captionBar(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("background: #3a5f8f; color: white; padding: 3px;"));
  return label;
}

QToolButton* barButton(const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAutoRaise(true);
  return button;
}

// A dock bar button whose caption runs top to bottom, so the bar is as narrow as a button is high.
class VerticalToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  QSize sizeHint() const override { return QToolButton::sizeHint().transposed(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.rotate(90);
    painter.translate(0, -width());
    option.rect = option.rect.transposed();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
  }
};

QAction* addVerticalButton(QToolBar* bar, QAction* action) {
  auto* button = new VerticalToolButton(bar);
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  return bar->addWidget(button);
}

// Puts `panel` in `page` centred, and scrollable when the page is smaller than the panel, so
// every field stays within reach.
void centreInScrollArea(QWidget* page, QWidget* panel) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(page);
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);  // only where it scrolls to: Tab goes to the fields
  area->setAlignment(Qt::AlignCenter);
  area->setWidget(panel);
  layout->addWidget(area);
}

// A page filled while it is already shown shows its new contents at once.
void showFilledPage(QWidget* page) {
  if (!page->isVisible()) return;
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
}

// The height of a text box that shows `lines` lines of its font.
int linesHeight(const QTextEdit* edit, int lines) {
  const int line = std::max(edit->fontMetrics().lineSpacing(), edit->fontMetrics().height());
  return lines * line + 2 * static_cast<int>(edit->document()->documentMargin()) +
         2 * edit->frameWidth() + 2;
}

}  // namespace

TVelmoraReportForm::TVelmoraReportForm(ReportFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  if (!options_.requestQuit)
    options_.requestQuit = [] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                Qt::QueuedConnection);
    };
  setObjectName(QStringLiteral("VelmoraReportForm"));
  setWindowTitle(QStringLiteral("Velmora 报告系统1.0"));
  resize(kDesignedSize);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(15);
  setFont(font);
  buildWindow();
  new KeyLetters(this);
  FormCreate();
}

TVelmoraReportForm::~TVelmoraReportForm() {
  // FormDestroy
  if (settings_.useVideoCap && options_.capture) options_.capture->free();
  if (viewer_) {
    platform::ComPtr<viewer::ISorvaneEventSource> source;
    if (platform::SUCCEEDED(viewer_.queryInterface(source))) source->SetEventSink(nullptr);
  }
  viewer_.reset();
  if (events_) {
    events_->detach();
    events_->Release();
  }
  if (w_.Sorvane1) w_.Sorvane1->unload();
  caseStore_.reset();
  templateStore_.reset();
  hostDb_.reset();
  modconnect_.close();
  MainConnnect_.close();
  velmoraDBConnect_.close();
  delete zoomForm_;
}

// ---------------------------------------------------------------- the frame

void TVelmoraReportForm::buildWindow() {
  // Menus.
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  w_.OpenDicomImage = file->addAction(QStringLiteral("打开Dicom图像(&O)"), this,
                                      &TVelmoraReportForm::OpenDicomImageExecute);
  w_.OpenDicomImage->setToolTip(QStringLiteral("打开Dicom文件"));
  file->addAction(QStringLiteral("病例检索(&P)"), this, [this] {
    if (options_.hooks.caseSearch) options_.hooks.caseSearch(*this);
  });
  file->addAction(QStringLiteral("退出(&Q)"), this, &QWidget::close);
  menuBar()
      ->addMenu(QStringLiteral("设置(&S)"))
      ->addAction(QStringLiteral("系统设置&S"), this, &TVelmoraReportForm::showSettingsPage);
  menuBar()
      ->addMenu(QStringLiteral("关于(&A)"))
      ->addAction(QStringLiteral("关于Velmora报告系统"), this, &TVelmoraReportForm::showAboutPage);

  // Tool bar.
  QToolBar* tools = addToolBar(QStringLiteral("工具"));
  tools_ = tools;
  tools->setIconSize(QSize(32, 32));
  tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  w_.newCaseAction = tools->addAction(QStringLiteral("新病例"), this, &TVelmoraReportForm::newCase);
  w_.SaveReport = tools->addAction(QStringLiteral("保存"), this, [this] { saveReport(); });
  w_.SaveReport->setToolTip(QStringLiteral("保存当前内容!"));
  w_.newCaseAction->setIcon(toolBarIcon(ToolBarIcon::NewCase));
  w_.SaveReport->setIcon(toolBarIcon(ToolBarIcon::Save));
  auto* printMenu = new QMenu(this);
  printMenu->addAction(QStringLiteral("常规打印"), this, [this] {
    if (options_.hooks.printReport) options_.hooks.printReport(*this);
  });
  printMenu->addAction(QStringLiteral("World打印"), this, [this] {
    if (options_.hooks.printWord) options_.hooks.printWord(*this);
  });
  QAction* print = tools->addAction(toolBarIcon(ToolBarIcon::Print), QStringLiteral("打印"));
  print->setMenu(printMenu);
  if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(print))) {
    button->setPopupMode(QToolButton::InstantPopup);
    // The menu held the pointer: once it has closed away from the button, the button is flat.
    connect(printMenu, &QMenu::aboutToHide, button, [button] {
      QTimer::singleShot(0, button, [button] {
        button->setAttribute(Qt::WA_UnderMouse,
                             button->rect().contains(button->mapFromGlobal(QCursor::pos())));
        button->update();
      });
    });
  }
  w_.TB_VideoCap =
      tools->addAction(toolBarIcon(ToolBarIcon::VideoCapture), QStringLiteral("视频采集"), this,
                       &TVelmoraReportForm::openCapture);

  // The two dock bars.
  QToolBar* leftDock = new QToolBar(QStringLiteral("影像序列"), this);
  addToolBar(Qt::LeftToolBarArea, leftDock);
  w_.showHideLeftPanel = new QAction(QStringLiteral("影像序列(&I)"), this);
  addVerticalButton(leftDock, w_.showHideLeftPanel);
  w_.showHideLeftPanel->setCheckable(true);
  // The captions' mnemonics open the panels from the keyboard.
  w_.showHideLeftPanel->setShortcut(QKeySequence(Qt::ALT | Qt::Key_I));
  addAction(w_.showHideLeftPanel);
  w_.showHideLeftPanel->setChecked(true);
  connect(w_.showHideLeftPanel, &QAction::triggered, this, [this](bool on) { setLeftPanelOn(on); });
  QToolBar* rightDock = new QToolBar(QStringLiteral("术语模板库"), this);
  addToolBar(Qt::RightToolBarArea, rightDock);
  w_.Action_ModelShow = new QAction(QStringLiteral("术语模板库(&M)"), this);
  addVerticalButton(rightDock, w_.Action_ModelShow);
  w_.Action_ModelShow->setCheckable(true);
  w_.Action_ModelShow->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
  addAction(w_.Action_ModelShow);
  connect(w_.Action_ModelShow, &QAction::triggered, this, [this] { Action_ModelShowExecute(); });

  // Regions.
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(buildLeftPanel());
  auto* centre = new QWidget(central);
  centre_ = centre;
  centre->installEventFilter(this);  // the template content panel follows the column's height
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  w_.Top_Title_Panel = captionBar(QStringLiteral("   报告内容"), centre);
  column->addWidget(w_.Top_Title_Panel);
  w_.MainRepPageControl = new PageControl(centre);
  w_.MainRepPageControl->addPage(buildPatientPage(), QStringLiteral("病人资料"));
  w_.MainRepPageControl->addPage(buildSlotsPage(), QStringLiteral("报告图像"));
  w_.MainRepPageControl->addPage(buildTextPage(), QStringLiteral("报告描述"));
  // The settings and about pages are filled when first shown.
  w_.SysSetSheet = new QWidget;
  w_.AboutSheet = new QWidget;
  w_.MainRepPageControl->addPage(w_.SysSetSheet, QStringLiteral("系统设置"));
  w_.MainRepPageControl->addPage(w_.AboutSheet, QStringLiteral("关于"));
  w_.MainRepPageControl->setTabVisible(3, false);
  w_.MainRepPageControl->setTabVisible(4, false);
  // The report tabs keep their whole captions: the window is never narrower than they are.
  w_.MainRepPageControl->tabBar()->setUsesScrollButtons(false);
  w_.MainRepPageControl->tabBar()->setElideMode(Qt::ElideNone);
  connect(w_.MainRepPageControl, &PageControl::currentChanged, this,
          [this](QWidget* previous, QWidget* current) {
            if (previous == w_.SysSetSheet || previous == w_.AboutSheet) {
              // SysSetSheetHide, AboutSheetHide
              w_.Top_Title_Panel->setText(QStringLiteral("  报告内容"));
              for (int i = 0; i < 3; ++i) w_.MainRepPageControl->setTabVisible(i, true);
              w_.MainRepPageControl->setTabVisible(3, false);
              w_.MainRepPageControl->setTabVisible(4, false);
            }
            setTabsForPage(current);
          });
  column->addWidget(w_.MainRepPageControl, 1);
  column->addWidget(buildTemplateContentPanel());
  // The column scrolls as a whole only on a screen lower than its least height.
  centreArea_ = new QScrollArea(central);
  centreArea_->setFrameShape(QFrame::NoFrame);
  centreArea_->setFocusPolicy(Qt::NoFocus);
  centreArea_->setWidgetResizable(true);
  centreArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  centreArea_->setWidget(centre);
  centreArea_->installEventFilter(this);
  row->addWidget(centreArea_, 1);
  row->addWidget(buildTemplatePanel());
  setCentralWidget(central);

  // Status bar.
  w_.SB = new QLabel(this);
  w_.SBProg = new QProgressBar(this);
  w_.SBProg->setMaximumWidth(200);
  w_.SBProg->setValue(0);
  statusBar()->addWidget(w_.SB, 1);
  statusBar()->addPermanentWidget(w_.SBProg);

  zoomForm_ = new Tfd_imageform(nullptr);
  zoomForm_->hide();
}

QWidget* TVelmoraReportForm::buildLeftPanel() {
  w_.LeftPanel = new QWidget(this);
  w_.LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  w_.LeftPanel->setFixedWidth(258);
  auto* layout = new QVBoxLayout(w_.LeftPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* caption = new QWidget(w_.LeftPanel);
  auto* captionRow = new QHBoxLayout(caption);
  captionRow->setContentsMargins(0, 0, 0, 0);
  captionRow->addWidget(captionBar(QStringLiteral("   影像序列"), caption), 1);
  QToolButton* close = barButton(QStringLiteral("X"), caption);
  connect(close, &QToolButton::clicked, this, [this] {  // SpeedButton1Click
    w_.LeftPanel->setFixedWidth(0);
    w_.LeftPanel->setEnabled(false);
    w_.showHideLeftPanel->setChecked(false);
  });
  captionRow->addWidget(close);
  layout->addWidget(caption);

  w_.LeftPC = new QTabWidget(w_.LeftPanel);
  layout->addWidget(w_.LeftPC, 1);

  // Page "velmroa图像": the viewer, the window group, the series tree.
  auto* imagesPage = new QWidget;
  auto* images = new QVBoxLayout(imagesPage);
  images->setContentsMargins(0, 0, 0, 0);
  w_.Sorvane1 = new platform::ComponentHost(imagesPage);
  w_.Sorvane1->setObjectName(QStringLiteral("Sorvane1"));
  w_.Sorvane1->setFixedHeight(293);
  w_.Sorvane1->setMinimumWidth(248);
  images->addWidget(w_.Sorvane1);
  auto* group = new QGroupBox(QStringLiteral("窗位/窗宽"), imagesPage);
  auto* bars = new QGridLayout(group);
  w_.TrackBar1 = new QSlider(Qt::Horizontal, group);
  w_.TrackBar1->setRange(kWidthBarMin, kWidthBarMax);
  w_.TrackBar1->setValue(0);
  w_.TrackBar2 = new QSlider(Qt::Horizontal, group);
  w_.TrackBar2->setRange(kCentreBarMin, kCentreBarMax);
  w_.TrackBar2->setValue(-2951);
  bars->addWidget(new QLabel(QStringLiteral("W:"), group), 0, 0);
  bars->addWidget(w_.TrackBar1, 0, 1);
  bars->addWidget(new QLabel(QStringLiteral("L:"), group), 1, 0);
  bars->addWidget(w_.TrackBar2, 1, 1);
  group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // the tree gives way first
  images->addWidget(group);
  images->addWidget(captionBar(QStringLiteral("    请选择影像"), imagesPage));
  w_.ImageTree = new QTreeWidget(imagesPage);
  w_.ImageTree->setHeaderHidden(true);
  w_.ImageTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(w_.ImageTree, &QTreeWidget::currentItemChanged, this, [this] { ImageTreeChange(); });
  images->addWidget(w_.ImageTree, 1);
  // The page scrolls only on a screen lower than its least height.
  imagesArea_ = new QScrollArea;
  imagesArea_->setFrameShape(QFrame::NoFrame);
  imagesArea_->setFocusPolicy(Qt::NoFocus);
  imagesArea_->setWidgetResizable(true);
  imagesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  imagesArea_->setWidget(imagesPage);
  w_.LeftPC->addTab(imagesArea_, QStringLiteral("velmroa图像"));

  // Page "捕获影像": the stills and the recordings.
  auto* stillsPage = new QWidget;
  auto* stills = new QVBoxLayout(stillsPage);
  stills->setContentsMargins(0, 0, 0, 0);
  auto* stillsBar = new QWidget(stillsPage);
  auto* stillsRow = new QHBoxLayout(stillsBar);
  stillsRow->setContentsMargins(0, 0, 0, 0);
  QLabel* stillsCaption = captionBar(QStringLiteral("   静态图像"), stillsBar);
  stillsCaption->installEventFilter(this);  // double click reloads
  stillsCaption->setObjectName(QStringLiteral("RzPanel9"));
  stillsRow->addWidget(stillsCaption, 1);
  stillsRow->addWidget(new QLabel(QStringLiteral("共"), stillsBar));
  w_.cap_countlable = new QLabel(QStringLiteral("0"), stillsBar);
  stillsRow->addWidget(w_.cap_countlable);
  stillsRow->addWidget(new QLabel(QStringLiteral("幅"), stillsBar));
  w_.Check_dongTaiFD = new QCheckBox(QStringLiteral("动态放大"), stillsBar);
  connect(w_.Check_dongTaiFD, &QCheckBox::clicked, this, [this](bool on) { setHoverZoom(on); });
  stillsRow->addWidget(w_.Check_dongTaiFD);
  QToolButton* reload = barButton(QStringLiteral("L"), stillsBar);
  reload->setToolTip(QStringLiteral("重新载入已采集的图像"));
  connect(reload, &QToolButton::clicked, this, [this] { LoadCapturedImages(); });
  stillsRow->addWidget(reload);
  stills->addWidget(stillsBar);
  w_.Image_box = new QScrollArea(stillsPage);
  w_.Image_box->setObjectName(QStringLiteral("Image_box"));
  w_.Image_boxContents = new QWidget;
  w_.Image_box->setWidget(w_.Image_boxContents);
  w_.Image_box->setWidgetResizable(false);
  // Fixed width, so the stills take their columns even while the page is hidden.
  w_.Image_box->setFixedWidth(kStillsBoxWidth);
  w_.PicFrm = new QFrame(w_.Image_boxContents);
  w_.PicFrm->setStyleSheet(QStringLiteral("border: 2px solid lime;"));
  w_.PicFrm->hide();
  stills->addWidget(w_.Image_box, 3);
  stills->addWidget(captionBar(QStringLiteral("   动态录像"), stillsPage));
  w_.RecordLst = new QListWidget(stillsPage);
  stills->addWidget(w_.RecordLst, 1);
  w_.LeftPC->addTab(stillsPage, QStringLiteral("捕获影像"));
  return w_.LeftPanel;
}

QWidget* TVelmoraReportForm::buildPatientPage() {
  w_.TabSheet1 = new QWidget;
  w_.PatinInfoPanel = new QWidget;
  w_.PatinInfoPanel->setObjectName(QStringLiteral("PatinInfoPanel"));
  auto* grid = new QGridLayout(w_.PatinInfoPanel);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(w_.PatinInfoPanel);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(w_.PatinInfoPanel);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
  };
  // Made in the order they are drawn, row by row: Tab follows it.
  w_.BaoGaoTitle_CmBx = combo("BaoGaoTitle_CmBx");
  w_.PatientName_Edit = edit("PatientName_Edit");
  w_.Cname_edit = edit("Cname_edit");
  w_.Sex_Cmbx = combo("Sex_Cmbx");
  w_.Sex_Cmbx->addItems({QStringLiteral("男"), QStringLiteral("女")});
  w_.Age_Edit = edit("Age_Edit");
  w_.Binglihao_edit = edit("Binglihao_edit");
  w_.FangSheHao_Edit = edit("FangSheHao_Edit");
  w_.ZhuYuanNum_Edit = edit("ZhuYuanNum_Edit");
  w_.BedNum_edit = edit("BedNum_edit");
  w_.StudyDate = new QDateEdit(QDate::currentDate(), w_.PatinInfoPanel);
  w_.StudyDate->setDisplayFormat(QString::fromLatin1(kDateFormat));
  w_.StudyDate->setCalendarPopup(true);
  w_.SongJianPart_CmBx = combo("SongJianPart_CmBx");
  connect(w_.SongJianPart_CmBx, &QComboBox::currentTextChanged, this, [this] {
    if (w_.SongJianPart_CmBx->signalsBlocked()) return;
    departmentChanged();
  });
  w_.SonnJianyiShi_CmBx = combo("SonnJianyiShi_CmBx");
  w_.JianChaSheBei_Cmx = combo("JianChaSheBei_Cmx");
  w_.JianChaBuWei_CmBx = combo("JianChaBuWei_CmBx");
  w_.JianChaFa_CmBx = combo("JianChaFa_CmBx");
  w_.ReportDoctor_Cbx = combo("ReportDoctor_Cbx");
  w_.ShenHeDoctor_cbx = combo("ShenHeDoctor_cbx");
  w_.L_pid = new QLabel(w_.PatinInfoPanel);
  w_.L_pid->hide();
  w_.L_studyid = new QLabel(w_.PatinInfoPanel);
  w_.L_studyid->hide();
  const std::pair<const char*, QWidget*> fields[] = {
      {"报告标题:", w_.BaoGaoTitle_CmBx},    {"姓           名:", w_.PatientName_Edit},
      {"中文姓名 :", w_.Cname_edit},         {"性          别:", w_.Sex_Cmbx},
      {"年          龄:", w_.Age_Edit},      {"病   例   号:", w_.Binglihao_edit},
      {"检   查   号:", w_.FangSheHao_Edit}, {"住   院   号:", w_.ZhuYuanNum_Edit},
      {"床           号:", w_.BedNum_edit},  {"检查日期 :", w_.StudyDate},
      {"送检科室:", w_.SongJianPart_CmBx},   {"送检医师 :", w_.SonnJianyiShi_CmBx},
      {"检查设备 :", w_.JianChaSheBei_Cmx},  {"检查部位:", w_.JianChaBuWei_CmBx},
      {"检查方法:", w_.JianChaFa_CmBx},      {"报告医师 :", w_.ReportDoctor_Cbx},
      {"审核医师 :", w_.ShenHeDoctor_cbx},
  };
  int at = 0;
  for (const auto& [label, field] : fields) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), w_.PatinInfoPanel), at / 2, (at % 2) * 2);
    grid->addWidget(field, at / 2, (at % 2) * 2 + 1);
    ++at;
  }
  w_.PatinInfoPanel->resize(w_.PatinInfoPanel->minimumSizeHint().expandedTo(QSize(489, 360)));
  centreInScrollArea(w_.TabSheet1, w_.PatinInfoPanel);
  return w_.TabSheet1;
}

QWidget* TVelmoraReportForm::buildSlotsPage() {
  w_.TabSheet2 = new QWidget;
  w_.PicPanel = new QWidget;
  w_.PicPanel->setObjectName(QStringLiteral("PicPanel"));
  w_.PicPanel->setFixedSize(510, 339);
  w_.PicPanel->setProperty("tag", 0);
  auto* grid = new QGridLayout(w_.PicPanel);
  for (int n = 1; n <= kSlotCount; ++n) {
    auto* slot = new ReportSlot(n, w_.PicPanel);
    w_.reportSlots[static_cast<size_t>(n - 1)] = slot;
    grid->addWidget(slot, (n - 1) / 3, (n - 1) % 3);
    connect(slot, &ReportSlot::clicked, this, &TVelmoraReportForm::selectSlot);
    connect(slot, &ReportSlot::doubleClicked, this, &TVelmoraReportForm::fillSlotFromViewer);
    connect(slot, &ReportSlot::dropped, this, &TVelmoraReportForm::dropOnSlot);
    connect(slot, &ReportSlot::contextMenuRequested, this, [this](int tag, const QPoint& at) {
      selectSlot(tag);
      QMenu menu(this);
      menu.addAction(QStringLiteral("删除(&D)"), this, &TVelmoraReportForm::deleteSelectedSlot);
      menu.exec(at);
    });
  }
  centreInScrollArea(w_.TabSheet2, w_.PicPanel);
  return w_.TabSheet2;
}

QWidget* TVelmoraReportForm::buildTextPage() {
  w_.TabSheet3 = new QWidget;
  auto* layout = new QVBoxLayout(w_.TabSheet3);
  layout->setContentsMargins(0, 0, 0, 0);
  // A scroll box: a low page scrolls its two text boxes rather than raising the window's height.
  auto* scrollBox = new QScrollArea(w_.TabSheet3);
  scrollBox->setObjectName(QStringLiteral("MScrollBox"));
  scrollBox->setWidgetResizable(true);
  scrollBox->setFrameShape(QFrame::NoFrame);
  scrollBox->setFocusPolicy(Qt::NoFocus);
  w_.MScrollBox = scrollBox;
  scrollBox->installEventFilter(this);  // MScrollBoxResize
  auto* texts = new QWidget;
  // The findings box and the two captions take 233 pixels and the diagnosis box the rest; on a
  // lower page the two boxes share the height (MScrollBoxResize).
  auto* box = new QVBoxLayout(texts);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  auto* findingsCaption = new QLabel(QStringLiteral("  影像所见"), texts);
  findingsCaption->setFixedHeight(21);
  box->addWidget(findingsCaption);
  w_.jc_sj = new QTextEdit(texts);
  w_.jc_sj->setObjectName(QStringLiteral("jc_sj"));
  w_.jc_sj->setAcceptRichText(false);
  w_.jc_sj->setFixedHeight(190);
  box->addWidget(w_.jc_sj);
  auto* diagnosisCaption = new QLabel(QStringLiteral("  诊断意见"), texts);
  diagnosisCaption->setFixedHeight(22);
  box->addWidget(diagnosisCaption);
  w_.jc_jl = new QTextEdit(texts);
  w_.jc_jl->setObjectName(QStringLiteral("jc_jl"));
  w_.jc_jl->setAcceptRichText(false);
  // The diagnosis box takes the height the findings box leaves (the box's height less 233).
  box->addWidget(w_.jc_jl, 1);
  scrollBox->setWidget(texts);
  layout->addWidget(w_.MScrollBox);
  return w_.TabSheet3;
}

void TVelmoraReportForm::buildSettingsPage() {
  if (w_.SetHostNameEdit) return;
  // The page scrolls rather than raising the window's height when the template panel is open.
  auto* pageLayout = new QVBoxLayout(w_.SysSetSheet);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(w_.SysSetSheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  pageLayout->addWidget(scroll);
  auto* fields = new QWidget;
  auto* form = new QFormLayout(fields);
  w_.SetHostNameEdit = new QLineEdit(QStringLiteral("样例医院"), fields);
  form->addRow(QStringLiteral("医院名称:"), w_.SetHostNameEdit);
  w_.PrintPaperEdit = new QComboBox(fields);
  w_.PrintPaperEdit->setEditable(true);
  w_.PrintPaperEdit->addItems({QStringLiteral("A4"), QStringLiteral("B5"), QStringLiteral("16K")});
  connect(w_.PrintPaperEdit, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!w_.PrintPaperEdit->signalsBlocked()) settings_.paper = text;  // PrintPaperEditChange
  });
  form->addRow(QStringLiteral("打印纸张:"), w_.PrintPaperEdit);
  w_.Check_notShowWord =
      new QCheckBox(QStringLiteral("打印时不显示Word窗口，Word仅在后台运行!"), fields);
  w_.Check_priview = new QCheckBox(QStringLiteral("显示打印预览(仅对word打印起作用)."), fields);
  w_.Check_ExixWord = new QCheckBox(QStringLiteral("打印完成时自动结束Word."), fields);
  connect(w_.Check_priview, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      w_.Check_ExixWord->setChecked(false);
      w_.Check_notShowWord->setChecked(false);
    }
  });
  for (QCheckBox* box : {w_.Check_notShowWord, w_.Check_ExixWord})
    connect(box, &QCheckBox::clicked, this, [this, box] {
      if (w_.Check_priview->isChecked()) box->setChecked(false);
    });
  form->addRow(w_.Check_notShowWord);
  form->addRow(w_.Check_priview);
  form->addRow(w_.Check_ExixWord);
  auto* waitRow = new QWidget(fields);
  auto* wait = new QHBoxLayout(waitRow);
  wait->setContentsMargins(0, 0, 0, 0);
  wait->addWidget(new QLabel(QStringLiteral("打印完成后，等待"), waitRow));
  w_.WaitTime_Edit = new QLineEdit(QStringLiteral("10"), waitRow);
  w_.WaitTime_Edit->setMaximumWidth(60);
  wait->addWidget(w_.WaitTime_Edit);
  wait->addWidget(new QLabel(QStringLiteral("秒后自动关闭后台运行的Word进程."), waitRow));
  wait->addStretch();
  form->addRow(waitRow);
  auto* formatButton = new QPushButton(QStringLiteral("修改报告格式(&F)"), fields);
  connect(formatButton, &QPushButton::clicked, this, [this] {
    if (options_.hooks.editReportFormat) options_.hooks.editReportFormat(*this);
  });
  auto* otherButton = new QPushButton(QStringLiteral("其它设置"), fields);
  connect(otherButton, &QPushButton::clicked, this, [this] {
    if (options_.hooks.lookupEditor) options_.hooks.lookupEditor(*this);
  });
  form->addRow(formatButton, otherButton);
  w_.CbxFontSize = new QComboBox(fields);
  w_.CbxFontSize->setEditable(true);
  for (int size = 6; size <= 22; ++size) w_.CbxFontSize->addItem(QString::number(size));
  w_.CbxFontSize->setCurrentText(fontSizeText_);
  form->addRow(QStringLiteral("报告文字字号:"), w_.CbxFontSize);
  w_.Check_useVideoCap = new QCheckBox(QStringLiteral("启用视频采集接口"), fields);
  connect(w_.Check_useVideoCap, &QCheckBox::clicked, this, [this](bool on) {
    settings_.useVideoCap = on;  // at once, not saved
    w_.TB_VideoCap->setVisible(on);
  });
  form->addRow(w_.Check_useVideoCap);
  auto* save = new QPushButton(QStringLiteral("保存(&S)"), fields);
  connect(save, &QPushButton::clicked, this, &TVelmoraReportForm::saveSettingsPage);
  auto* back = new QPushButton(QStringLiteral("返回(&B)"), fields);
  connect(back, &QPushButton::clicked, this, &TVelmoraReportForm::backFromSettings);
  form->addRow(save, back);
  scroll->setWidget(fields);
  showFilledPage(w_.SysSetSheet);
}

void TVelmoraReportForm::buildAboutPage() {
  if (w_.AboutPanel) return;
  w_.AboutPanel = new QWidget;
  w_.AboutPanel->setObjectName(QStringLiteral("AboutPanel"));
  auto* layout = new QVBoxLayout(w_.AboutPanel);
  auto* title = new QLabel(QStringLiteral("Velmora报告系统"), w_.AboutPanel);
  QFont big = title->font();
  big.setPixelSize(28);
  title->setFont(big);
  layout->addWidget(title);
  layout->addWidget(new QLabel(QStringLiteral("ver 1.0"), w_.AboutPanel));
  layout->addWidget(new QLabel(QStringLiteral("Velmora Medical"), w_.AboutPanel));
  // The maker's addresses, as the controls' about box reads them; an empty one is not shown.
  const platform::AboutBoxInfo about = platform::aboutBoxSettings(QStringLiteral("Velmora"));
  const std::pair<const char*, QString> addresses[] = {{"AboutWebAddress", about.webAddress},
                                                       {"AboutMailAddress", about.mailAddress}};
  for (const auto& [name, address] : addresses) {
    auto* label = new QLabel(address, w_.AboutPanel);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setVisible(!address.isEmpty());
    layout->addWidget(label);
  }
  auto* back = new QPushButton(QStringLiteral("返回(&B)"), w_.AboutPanel);
  connect(back, &QPushButton::clicked, this, [this] {  // SpeedButton6Click
    w_.MainRepPageControl->setCurrentWidget(w_.TabSheet1);
  });
  layout->addWidget(back);
  w_.AboutPanel->resize(w_.AboutPanel->minimumSizeHint().expandedTo(QSize(420, 260)));
  centreInScrollArea(w_.AboutSheet, w_.AboutPanel);
  showFilledPage(w_.AboutSheet);
}

QWidget* TVelmoraReportForm::buildTemplateContentPanel() {
  w_.Mod_NeiRongPanel = new QWidget(this);
  w_.Mod_NeiRongPanel->setObjectName(QStringLiteral("Mod_NeiRongPanel"));
  auto* layout = new QVBoxLayout(w_.Mod_NeiRongPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(w_.Mod_NeiRongPanel);
  // The caption and the buttons wrap onto more rows rather than shrinking below their texts.
  auto* row = new WrapLayout(bar);
  row->addWidget(captionBar(QStringLiteral("   术语模板内容"), bar));
  const struct {
    const char* caption;
    const char* hint;
    void (TVelmoraReportForm::*handler)();
  } buttons[] = {
      {"增加结点(&A)", "增加当前结点的同级结点！", &TVelmoraReportForm::AddModClick},
      {"增加子结点(&B)", "增加当前结点的子结点!", &TVelmoraReportForm::AddChildModeClick},
      {"修改模板(&F)", "修改当前结点的内容，并保存！", &TVelmoraReportForm::EditModeClick},
      {"删除模板(&D)", "删除当前结点！", &TVelmoraReportForm::DeleteModeClick},
      {"↓复制到模板(&C)", "将当前报告内容导入模板编辑器!",
       &TVelmoraReportForm::copyReportToTemplate},
      {"↑发送(Q)", "将模板中的内容追加到报告中!", &TVelmoraReportForm::AddModToReportExecute},
  };
  for (const auto& b : buttons) {
    QToolButton* button = barButton(QString::fromUtf8(b.caption), bar);
    button->setToolTip(QString::fromUtf8(b.hint));
    connect(button, &QToolButton::clicked, this, b.handler);
    if (button->shortcut().isEmpty())
      button->setShortcut(KeyLetters::bracketedLetter(button->text()));
    row->addWidget(button);
  }
  QToolButton* close = barButton(QStringLiteral("X"), bar);
  connect(close, &QToolButton::clicked, this, [this] { setTemplateContentOpen(false); });
  row->addWidget(close);
  layout->addWidget(bar);
  auto* editors = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("检查所见:"), w_.Mod_NeiRongPanel));
  w_.Mod_sj = new QTextEdit(w_.Mod_NeiRongPanel);
  w_.Mod_sj->setAcceptRichText(false);
  left->addWidget(w_.Mod_sj);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("检查结论:"), w_.Mod_NeiRongPanel));
  w_.Mod_jl = new QTextEdit(w_.Mod_NeiRongPanel);
  w_.Mod_jl->setAcceptRichText(false);
  right->addWidget(w_.Mod_jl);
  editors->addLayout(left);
  editors->addLayout(right);
  layout->addLayout(editors);
  w_.Mod_NeiRongPanel->setFixedHeight(0);
  w_.Mod_NeiRongPanel->setEnabled(false);
  // Three lines each, however low the window.
  for (QTextEdit* edit : {w_.Mod_sj, w_.Mod_jl}) edit->setMinimumHeight(linesHeight(edit, 3));
  return w_.Mod_NeiRongPanel;
}

QWidget* TVelmoraReportForm::buildTemplatePanel() {
  w_.ModelPanel = new QWidget(this);
  w_.ModelPanel->setObjectName(QStringLiteral("ModelPanel"));
  auto* layout = new QVBoxLayout(w_.ModelPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(w_.ModelPanel);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(captionBar(QStringLiteral("   术语模板库"), bar), 1);
  QToolButton* close = barButton(QStringLiteral("X"), bar);
  connect(close, &QToolButton::clicked, this, [this] {  // SpeedButton4Click
    const bool show = w_.ModelPanel->width() <= 10;
    ShowModelPanel(show);
    w_.Action_ModelShow->setChecked(show);
  });
  row->addWidget(close);
  layout->addWidget(bar);
  w_.ModTrees = new QTreeWidget(w_.ModelPanel);
  w_.ModTrees->setHeaderHidden(true);
  w_.ModTrees->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(w_.ModTrees, &QTreeWidget::currentItemChanged, this, [this] { ReloadModChildren(); });
  connect(w_.ModTrees, &QTreeWidget::itemClicked, this, [this] { ModTreesClick(); });
  w_.ModTrees->viewport()->installEventFilter(
      this);  // a click beside the items, as in an empty library
  layout->addWidget(w_.ModTrees, 1);
  w_.ModelPanel->setFixedWidth(kModelPanelDesignWidth);
  return w_.ModelPanel;
}

// ---------------------------------------------------------------- start-up

void TVelmoraReportForm::FormCreate() {
  thumbnailCapacity_ = 100;
  thumbnails_.reserve(thumbnailCapacity_);
  AppPath = options_.appPath;
  if (!AppPath.endsWith('/')) AppPath += '/';
  bindReportFields();

  const LoadedSettings loaded = loadWorkstationSettings();
  settings_ = loaded.values;
  settingsKeyOpened_ = loaded.keyOpened;
  if (loaded.keyOpened) applyFontSize(settings_.editFontSize);

  const HostSettings host = loadHostSettings(AppPath);
  hostDatabaseFile_ = host.databaseFile;
  hostImageStore_ = host.imageStore;

  connectDatabases();
  session_->setCaseStore(caseStore());
  LoadModChildren(0, nullptr);
  LoadDictionaries();

  if (settings_.useVideoCap && options_.capture) {
    options_.capture->init(AppPath, platform::windowHandle(QCoreApplication::instance()),
                           platform::windowHandle(this));
    kelvInitialised_ = true;
  }
  w_.TB_VideoCap->setVisible(settings_.useVideoCap);
}

// The viewer control, created by its class identifier once: after the first paint (its panel
// starts closed) or when something needs it first.
void TVelmoraReportForm::ensureViewer() {
  if (viewerLoadTried_) return;
  viewerLoadTried_ = true;
  if (platform::SUCCEEDED(w_.Sorvane1->load(viewer::kClsidSorvane)) &&
      platform::SUCCEEDED(w_.Sorvane1->query(viewer_))) {
    events_ = new SorvaneEvents(this);
    platform::ComPtr<viewer::ISorvaneEventSource> source;
    if (platform::SUCCEEDED(viewer_.queryInterface(source))) source->SetEventSink(events_);
  }
}

namespace {

// The search texts an upgrade has queued (and those of cases saved since the last search) are
// filled in short steps once the event loop runs, never in one long write.
// The connection is found by name at each step: a pending step holds no handle of it.
void fillSearchTextsInSteps(QObject* owner, const QString& connection) {
  QTimer::singleShot(0, owner, [owner, connection] {
    Result<int> taken = 0;
    {
      const QSqlDatabase db = QSqlDatabase::database(connection, false);
      if (!db.isOpen()) return;
      taken = fillSearchTextStep(db);
    }
    if (taken.succeeded() && *taken > 0) fillSearchTextsInSteps(owner, connection);
  });
}

}  // namespace

void TVelmoraReportForm::connectDatabases() {
  const QString mod = joinPath(AppPath, QStringLiteral("db/mod.mdb"));
  if (QFileInfo::exists(mod)) {
    if (modconnect_.open(fsPath(mod), DbAccess::ReadWrite, templateSchemaScript(), "常见病变")
            .succeeded())
      templateStore_.emplace(modconnect_.handle());
    else
      message(QStringLiteral("模板路径不正确,请进入系统设置更改!"));
  } else {
    message(QStringLiteral("模板库不存在,请重新设定"));
  }

  const QString report = joinPath(AppPath, QStringLiteral("db/report.mdb"));
  if (QFileInfo::exists(report)) {
    if (MainConnnect_.open(fsPath(report), DbAccess::ReadWrite, reportSchemaScript(), "study")
            .succeeded()) {
      caseStore_.emplace(MainConnnect_.handle());  // its search texts are filled after paint
    } else
      message(QStringLiteral("病例数据库不正确,请进入系统设置更改!"));
  } else {
    message(QStringLiteral("病例库不存在,请重新设定"));
    terminateRequested_ = true;
  }

  if (!hostDatabaseFile_.isEmpty() && QFileInfo::exists(hostDatabaseFile_)) {
    if (velmoraDBConnect_.open(fsPath(hostDatabaseFile_), DbAccess::ReadOnly, nullptr).succeeded())
      hostDb_.emplace(velmoraDBConnect_.handle());
    else
      message(QStringLiteral("病例数据库不正确,请进入系统设置更改!"));
  } else {
    platform::showMessage(hostDatabaseMissingMessage(hostDatabaseFile_));
    terminateRequested_ = true;
  }
  // quit() before the event loop runs does nothing; the request is queued and ends the loop
  // once start-up has run to its end.
  if (terminateRequested_) options_.requestQuit();
}

void TVelmoraReportForm::applyFontSize(int size) {
  if (size < kMinEditFontSize || size > kMaxEditFontSize) return;  // a value stored by hand
  const QSize leastBefore = minimumSizeHint();
  QFont font = w_.jc_sj->font();
  font.setPointSize(size);
  w_.jc_sj->setFont(font);
  w_.jc_jl->setFont(font);
  fontSizeText_ = QString::number(size);
  if (w_.CbxFontSize) w_.CbxFontSize->setCurrentText(fontSizeText_);
  updateCentreMinimum();
  if (isVisible()) refitWindow(leastBefore);
}

// After the window's least size changed: it grows to the new least size within the screen, and a
// window the old least size held larger than designed returns to the designed size.
void TVelmoraReportForm::refitWindow(QSize leastBefore) {
  // The central widget's layout first: what changed in it reaches the window's layout only once
  // that has been laid out.
  centralWidget()->layout()->activate();
  layout()->activate();
  const QSize least = minimumSizeHint();
  const QSize room = screenRoom();
  const QSize designed = kDesignedSize.boundedTo(room);
  QSize target = size();
  if (least.width() < leastBefore.width() && target.width() <= leastBefore.width())
    target.setWidth(std::max(designed.width(), least.width()));
  if (least.height() < leastBefore.height() && target.height() <= leastBefore.height())
    target.setHeight(std::max(designed.height(), least.height()));
  target = target.expandedTo(least).boundedTo(room);
  if (target != size()) resize(target);
  // Wholly on its screen.
  const QRect screen = this->screen()->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveRight(std::min(frame.right(), screen.right()));
  frame.moveBottom(std::min(frame.bottom(), screen.bottom()));
  frame.moveLeft(std::max(frame.left(), screen.left()));
  frame.moveTop(std::max(frame.top(), screen.top()));
  if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

QString TVelmoraReportForm::currentStudyUid() const { return w_.L_studyid->text(); }

QString TVelmoraReportForm::getDesktopPath() const { return platform::desktopFolder(); }

// ---------------------------------------------------------------- pages and panels

void TVelmoraReportForm::setTabsForPage(QWidget* page) {
  if (page == w_.SysSetSheet) {  // SysSetSheetShow
    buildSettingsPage();
    w_.Top_Title_Panel->setText(QStringLiteral("  设置"));
    for (int i = 0; i < 4; ++i) w_.MainRepPageControl->setTabVisible(i, false);
    loadSettingsPage();
  } else if (page == w_.AboutSheet) {  // AboutSheetShow
    buildAboutPage();
    w_.Top_Title_Panel->setText(QStringLiteral("  关于Velmora报告系统"));
    for (int i = 0; i < 4; ++i) w_.MainRepPageControl->setTabVisible(i, false);
    w_.MainRepPageControl->setTabEnabled(4, false);
  }
}

// The settings page's controls from the in-memory settings (the font size box is not reloaded).
void TVelmoraReportForm::loadSettingsPage() {
  w_.SetHostNameEdit->setText(settings_.hospitalName);
  w_.Check_notShowWord->setChecked(settings_.notShowWord);
  w_.Check_priview->setChecked(settings_.printViewWord);
  w_.Check_ExixWord->setChecked(settings_.autoExitWord);
  w_.WaitTime_Edit->setText(QString::number(settings_.exitWordDelayTimes));
  {
    QSignalBlocker block(w_.PrintPaperEdit);
    w_.PrintPaperEdit->setCurrentText(settings_.paper);
  }
  w_.Check_useVideoCap->setChecked(settings_.useVideoCap);
}

// Each page is filled as it becomes current (setTabsForPage).
void TVelmoraReportForm::showSettingsPage() {
  w_.MainRepPageControl->setCurrentWidget(w_.SysSetSheet);
}
void TVelmoraReportForm::showAboutPage() { w_.MainRepPageControl->setCurrentWidget(w_.AboutSheet); }
void TVelmoraReportForm::backFromSettings() {
  w_.MainRepPageControl->setCurrentWidget(w_.TabSheet1);
}

void TVelmoraReportForm::saveSettingsPage() {
  // Never shown: the page holds what is in memory, not its design values.
  if (!w_.SetHostNameEdit) {
    buildSettingsPage();
    loadSettingsPage();
  }
  SettingsForm form{w_.SetHostNameEdit->text(),        w_.PrintPaperEdit->currentText(),
                    w_.Check_notShowWord->isChecked(), w_.Check_priview->isChecked(),
                    w_.Check_ExixWord->isChecked(),    w_.WaitTime_Edit->text(),
                    w_.CbxFontSize->currentText(),     w_.Check_useVideoCap->isChecked()};
  const Result<WorkstationSettings> checked = checkSettingsForm(form);
  if (!checked.succeeded()) {
    message(QString::fromStdString(checked.reason()));
    return;
  }
  if (const Result<void> saved = saveWorkstationSettings(*checked); !saved.succeeded()) {
    message(QString::fromStdString(saved.reason()));
    return;
  }
  settings_ = *checked;
  applyFontSize(settings_.editFontSize);
}

void TVelmoraReportForm::setLeftPanelOn(bool on) {
  if (on && imagePanelFillPending_) fillImagePanel();
  w_.LeftPanel->setFixedWidth(on ? kLeftPanelWidth : 0);
  w_.LeftPanel->setEnabled(on);  // closed, its controls take neither Tab nor key letters
  w_.showHideLeftPanel->setChecked(on);
}

void TVelmoraReportForm::ShowModelPanel(bool show) {
  w_.ModelPanel->setFixedWidth(show ? kModelPanelWidth : 0);
  w_.ModelPanel->setEnabled(show);
}

void TVelmoraReportForm::Action_ModelShowExecute() {
  const bool show = w_.ModelPanel->width() <= 10;
  ShowModelPanel(show);
  w_.Action_ModelShow->setChecked(show);
}

void TVelmoraReportForm::setTemplateContentOpen(bool open) {
  templateContentOpen_ = open;
  fitTemplateContent(centre_->size());
}

// The panel takes its designed height where the column has room for it above the pages' least
// height, and no less than its own buttons and three lines of each editor.
void TVelmoraReportForm::fitTemplateContent(QSize column) {
  w_.Mod_NeiRongPanel->setEnabled(templateContentOpen_);
  if (!templateContentOpen_) {
    w_.Mod_NeiRongPanel->setFixedHeight(0);
    return;
  }
  if (!centre_->isVisible()) {
    w_.Mod_NeiRongPanel->setFixedHeight(kContentPanelHeight);
    return;
  }
  const int room = column.height() - w_.Top_Title_Panel->sizeHint().height() -
                   w_.MainRepPageControl->minimumSizeHint().height();
  const int least = templateContentMinimum(column.width());
  w_.Mod_NeiRongPanel->setFixedHeight(std::max(least, std::min(kContentPanelHeight, room)));
}

int TVelmoraReportForm::templateContentMinimum(int width) const {
  return w_.Mod_NeiRongPanel->layout()->minimumHeightForWidth(width);
}

// MScrollBoxResize: the diagnosis box takes the box's height less 233; on a page too low for
// that to leave it several lines, the two text boxes share the height, each with three lines at
// least.
void TVelmoraReportForm::fitReportTexts(int height) {
  const int least = linesHeight(w_.jc_jl, 3);
  const int captions = kReportTextsCaptions;
  const int diagnosis = std::max(height - 233, (height - captions) / 2);
  const int findings = std::max(least, std::min(190, height - captions - diagnosis));
  w_.jc_sj->setFixedHeight(findings);
  w_.jc_jl->setMinimumHeight(least);
}

// The centre column is never lower than the pages' least height with the template content
// panel at its least, so opening the panel never makes the window grow.
void TVelmoraReportForm::updateCentreMinimum() {
  const int least = linesHeight(w_.jc_jl, 3);
  w_.MScrollBox->setMinimumHeight(kReportTextsCaptions + 2 * least);
  w_.MainRepPageControl->updatePagesGeometry();
  centre_->setMinimumHeight(0);
  const int width = centre_->minimumSizeHint().width();
  centre_->setMinimumHeight(w_.Top_Title_Panel->sizeHint().height() +
                            w_.MainRepPageControl->minimumSizeHint().height() +
                            templateContentMinimum(width));
  // Where the screen is lower than that, the window stays on it and the column scrolls.
  const int chrome = menuBar()->sizeHint().height() + tools_->sizeHint().height() +
                     statusBar()->sizeHint().height();
  const int room = std::max(screenRoom().height() - chrome, 0);
  const int bar = room < centre_->minimumHeight()
                      ? centreArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                      : 0;
  centreArea_->setMinimumSize(width + bar, std::min(centre_->minimumHeight(), room));
  // The series panel likewise: its tabs and caption stay, the images page scrolls.
  QWidget* images = imagesArea_->widget();
  const int imagesLeast = images->minimumSizeHint().height();
  const int imagesRoom = std::max(
      room - (w_.LeftPanel->minimumSizeHint().height() - imagesArea_->minimumSizeHint().height()),
      0);
  imagesArea_->setMinimumSize(images->minimumSizeHint().width(), std::min(imagesLeast, imagesRoom));
  if (w_.MScrollBox->isVisible()) fitReportTexts(w_.MScrollBox->height());
}

bool TVelmoraReportForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    if (watched == w_.MScrollBox) fitReportTexts(size.height());
    // Before the column's layout sees the new size, so the panel is placed once. The column's
    // room is its scroll area's, not what the open panel holds it to.
    const int room =
        std::max(centre_->minimumHeight(), centreArea_->maximumViewportSize().height());
    if (watched == centre_) fitTemplateContent(QSize(size.width(), std::min(size.height(), room)));
    if (watched == centreArea_) {
      // No taller than the area unless the column's least height needs it: the wrapping
      // buttons' preferred height would make it scroll needlessly.
      centre_->setMaximumHeight(room);
      fitTemplateContent(QSize(centre_->width(), room));
    }
  }
  // A click in the template tree away from every item, with no item chosen, opens the template
  // content panel and its buttons: the way to add the first template to an empty library.
  if (event->type() == QEvent::MouseButtonRelease && watched == w_.ModTrees->viewport() &&
      !w_.ModTrees->currentItem() &&
      !w_.ModTrees->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
    ModTreesClick();
  if (event->type() == QEvent::MouseButtonDblClick &&
      watched->objectName() == QLatin1String("RzPanel9")) {
    LoadCapturedImages();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TVelmoraReportForm::event(QEvent* event) {
  if (event->type() == platform::WindowMessageEvent::eventType()) {
    auto* m = static_cast<platform::WindowMessageEvent*>(event);
    if (m->message() == kWmVideoCapClosed) {  // GetVideoCapMsgFunc
      LoadCapturedImages();
      w_.LeftPC->setCurrentIndex(1);
      setLeftPanelOn(true);  // the new stills in view
    }
    return true;
  }
  // What the window does not need for its first paint comes once that paint has been done (an
  // update request may come before the window is exposed, and paint nothing).
  if (event->type() == QEvent::Paint && shownOnce_ && !firstPaintDone_) {
    firstPaintDone_ = true;
    QTimer::singleShot(0, this, [this] {
      if (imagePanelFillPending_) fillImagePanel();
      ensureViewer();
      if (options_.capture) options_.capture->prepare();
      // An upgrade's first step decodes many cases.
      if (MainConnnect_.isOpen()) fillSearchTextsInSteps(this, MainConnnect_.connectionName());
    });
  }
  return QMainWindow::event(event);
}

// The room for the window on its screen, less the window manager's frame.
QSize TVelmoraReportForm::screenRoom() const { return platform::windowRoom(this); }

// A window larger than its screen is made to fit it, and centred there.
void TVelmoraReportForm::fitOnScreen() {
  const QSize room = screenRoom();
  if (width() <= room.width() && height() <= room.height()) return;
  resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
  const QRect screen = this->screen()->availableGeometry();
  move(screen.x() + std::max(0, (screen.width() - frameGeometry().width()) / 2),
       screen.y() + std::max(0, (screen.height() - frameGeometry().height()) / 2));
}

void TVelmoraReportForm::showEvent(QShowEvent* event) {
  updateCentreMinimum();
  if (!shownOnce_) fitOnScreen();
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    openHandedOverCase(false);
  }
}

// ---------------------------------------------------------------- hand-over and cases

void TVelmoraReportForm::FormShow() { openHandedOverCase(true); }

// The image panel starts closed: at the window's first show its series tree, recordings and stills
// are read once the window has been painted, or when the panel is opened before that.
void TVelmoraReportForm::openHandedOverCase(bool fillImagePanelNow) {
  Action_ModelShowExecute();
  setTemplateContentOpen(false);
  session_->readHandOver();
  setLeftPanelOn(false);
  imagePanelFillPending_ = !fillImagePanelNow;
  if (fillImagePanelNow) LoadSeriesTree(currentStudyUid());
  showOpened(session_->openCase(true));
  if (fillImagePanelNow) loadCaseImages();
}

void TVelmoraReportForm::fillImagePanel() {
  imagePanelFillPending_ = false;
  LoadSeriesTree(currentStudyUid());
  loadCaseImages();
}

// The case's recordings and stills in the image panel.
void TVelmoraReportForm::loadCaseImages() {
  if (QFileInfo(caseDir()).isDir()) reloadRecordings();
  w_.Check_dongTaiFD->setChecked(hoverZoom_);
  LoadCapturedImages();
}

bool TVelmoraReportForm::OpenStudyRecord(const QString& uid) {
  const Result<bool> found = session_->OpenStudyRecord(uid);
  if (!found.succeeded()) platform::showMessage(found.reason());
  return found.valueOr(false);
}

void TVelmoraReportForm::ClearPatientFields() { session_->ClearPatientFields(); }

void TVelmoraReportForm::OpenCaseFromConfig() {
  w_.SB->clear();  // the last print's outcome was about the previous patient
  session_->clearForReopen();
  if (viewer_) viewer_->ClearImage();
  session_->readHandOver();
  setLeftPanelOn(false);
  LoadSeriesTree(currentStudyUid());
  showOpened(session_->openCase(false));
  // The reopened case's own stills, never the previous patient's.
  LoadCapturedImages();
}

void TVelmoraReportForm::newCase() {
  // One case per click: not again while one is being made, nor for the second click of a double
  // click (it would find the first one's row under the same ID and empty the carried-over texts).
  if (!newCaseGuard_.begin()) return;
  w_.SB->clear();  // the last print's outcome was about the previous case
  if (const Result<void> begun = session_->beginNewCase(); begun.succeeded()) {
    FormShow();
    reloadRecordings();
    session_->ClearSlotImages();
  } else {
    platform::showMessage(begun.reason());
  }
  newCaseGuard_.end();
}

// ---------------------------------------------------------------- series tree and viewer

void TVelmoraReportForm::LoadSeriesTree(const QString& studyUid) {
  QSignalBlocker block(w_.ImageTree);
  w_.ImageTree->clear();
  if (!hostDb_) return;
  for (const SeriesEntry& series : hostDb_->series(studyUid)) {
    auto* node = new QTreeWidgetItem(w_.ImageTree, {QStringLiteral("序列:") + series.seriesNumber});
    node->setData(0, kRoleKey, series.seriesUid);
    node->setToolTip(0, series.seriesUid);
  }
}

void TVelmoraReportForm::LoadImageNodes(const QString& key, QTreeWidgetItem* node) {
  QTreeWidgetItem* selected = w_.ImageTree->currentItem();
  QSignalBlocker block(w_.ImageTree);
  if (selected) qDeleteAll(selected->takeChildren());
  if (!hostDb_ || !node) return;
  for (const QString& sop : hostDb_->images(key)) {
    auto* child = new QTreeWidgetItem(node, {QStringLiteral("图像:") + sop});
    child->setData(0, kRoleKey, sop);
    child->setToolTip(0, sop);
  }
}

void TVelmoraReportForm::ImageTreeChange() {
  QTreeWidgetItem* node = w_.ImageTree->currentItem();
  if (!node) return;
  LoadImageNodes(node->data(0, kRoleKey).toString(), node);
  if (node->isExpanded() == false && node->childCount() > 0) node->setExpanded(true);
  const QString sop = node->text(0).startsWith(QStringLiteral("图像"))
                          ? node->data(0, kRoleKey).toString()
                          : QString();
  QString series;
  if (QTreeWidgetItem* parent = node->parent();
      parent && parent->text(0).startsWith(QStringLiteral("序列")))
    series = parent->data(0, kRoleKey).toString();
  // A UID that would lead the path out of the image store is not used.
  const auto path = hostImagePath(hostImageStore_, w_.L_studyid->text(), series, sop);
  if (!path || !QFileInfo(*path).isFile()) return;
  ensureViewer();
  if (!viewer_) return;
  std::int32_t res = 0;
  viewer_->LoadFromFile(path->toStdU16String(), 1, &res);
  ViewWindow window;
  viewer_->GetWindowWidthCenter(&window.width, &window.centre);
  drag_.setWindow(window);
  setTrackBars();
}

void TVelmoraReportForm::OpenDicomImageExecute() {
  const auto file = platform::fileDialogs().getOpenFileName({});
  if (!file) return;
  ensureViewer();
  if (!viewer_) return;
  std::int32_t res = 0;
  viewer_->LoadFromFile(QString::fromStdString(*file).toStdU16String(), 1, &res);
  // The window values follow the new image, as after a load from the tree.
  ViewWindow window;
  viewer_->GetWindowWidthCenter(&window.width, &window.centre);
  drag_.setWindow(window);
  setTrackBars();
}

void TVelmoraReportForm::setTrackBars() {
  {
    QSignalBlocker block1(w_.TrackBar1);
    QSignalBlocker block2(w_.TrackBar2);
    w_.TrackBar1->setValue(trackBarPosition(drag_.window().width, kWidthBarMin, kWidthBarMax));
    w_.TrackBar2->setValue(trackBarPosition(drag_.window().centre, kCentreBarMin, kCentreBarMax));
  }
  if (!trackBarsBound_) {
    trackBarsBound_ = true;
    connect(w_.TrackBar1, &QSlider::valueChanged, this, &TVelmoraReportForm::WindowTrackBarChange);
    connect(w_.TrackBar2, &QSlider::valueChanged, this, &TVelmoraReportForm::WindowTrackBarChange);
  }
}

void TVelmoraReportForm::WindowTrackBarChange() {
  const ViewWindow window{static_cast<double>(w_.TrackBar1->value()),
                          static_cast<double>(w_.TrackBar2->value())};
  drag_.setWindow(window);
  if (viewer_)
    viewer_->SetWindowWidthCenter(static_cast<float>(window.width),
                                  static_cast<float>(window.centre));
}

void TVelmoraReportForm::Sorvane1MouseDown(int button, int x, int y) {
  if (button == kRightButton && !drag_.dragging()) QApplication::setOverrideCursor(Qt::CrossCursor);
  drag_.press(button, x, y);
  if (button != kLeftButton) return;
  if (options_.startViewerDrag) {
    options_.startViewerDrag();
    return;
  }
  // The drag starts after the control's own mouse handling has returned.
  QTimer::singleShot(0, this, [this] {
    if (!w_.Sorvane1->controlWidget()) return;
    auto* drag = new QDrag(w_.Sorvane1->controlWidget());
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kViewerMime), QByteArray("TSorvane"));
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
  });
}

void TVelmoraReportForm::Sorvane1MouseMove(int x, int y) {
  if (const auto window = drag_.move(x, y); window && viewer_)
    viewer_->SetWindowWidthCenter(static_cast<float>(window->width),
                                  static_cast<float>(window->centre));
}

void TVelmoraReportForm::Sorvane1MouseUp(int button) {
  if (button == kRightButton && drag_.dragging()) QApplication::restoreOverrideCursor();
  drag_.release(button);
  if (viewer_) {
    ViewWindow window;
    viewer_->GetWindowWidthCenter(&window.width, &window.centre);
    drag_.setWindow(window);
  }
  setTrackBars();
}

QString TVelmoraReportForm::inputBox(const QString& caption, const QString& prompt,
                                     const QString& value) {
  if (options_.inputBox) return options_.inputBox(caption, prompt, value);
  bool ok = false;
  const QString answer =
      QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
  return ok ? answer : value;
}

}  // namespace velmora::workstation
