/*
 * Builds the settings window by hand at a fixed 505×278 size and wires each widget to a slot. The
 * constructor ends with FormCreate, which copies the values from readHostSettings into the two
 * edits and keeps the database folder for later defaults. OK hands the library edit to
 * saveLibraryPath and closes only when that reports Saved; defaults and browsing change only the
 * edits. File dialogs, messages and URL opening all go through the platform globals, so those must
 * be installed before any slot runs.
 */
#include "setup/app/set_form.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "core/desktop_services.h"
#include "core/message_sink.h"
#include "setup/core/host_settings.h"

namespace velmora::setup {
namespace {

constexpr int kWidth = 505;
constexpr int kHeight = 278;
constexpr int kBannerHeight = 64;

// Flat frame that turns sky blue under the mouse.
constexpr char kEditStyle[] =
    "QLineEdit { border: 1px solid #7F9DB9; padding: 1px 3px; background: white; }"
    "QLineEdit:hover, QLineEdit:focus { border: 1px solid #A6CAF0; }";

// Draws the banner in code: a diagonal dark-to-light blue gradient with the product name in
// 26-pixel bold white, inset 20 pixels at each side and centred vertically.
QPixmap bannerPicture() {
  QPixmap picture(kWidth, kBannerHeight);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, kWidth, kBannerHeight);
  gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
  gradient.setColorAt(1, QColor(0x6F, 0xA8, 0xDC));
  painter.fillRect(picture.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = painter.font();
  font.setPixelSize(26);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(20, 0, kWidth - 40, kBannerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8("Velmora报告系统"));
  return picture;
}

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release that ends inside the label counts, so releasing elsewhere drops the
  // click. The base call keeps QLabel's own handling.
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

TSetForm::TSetForm(SetFormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      options_(std::move(options)) {
  setObjectName("SetForm");
  setWindowTitle(QString::fromUtf8("Velmora报告系统设置"));
  setFixedSize(kWidth, kHeight);
  // close() then only hides the window, so whoever created it still owns and deletes it, and its
  // fields stay readable after OK or Cancel.
  setAttribute(Qt::WA_DeleteOnClose, false);

  Image1 = new ClickableLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, kWidth, kBannerHeight);
  Image1->setPixmap(bannerPicture());
  Image1->setScaledContents(true);
  Image1->setCursor(Qt::PointingHandCursor);
  connect(Image1, &ClickableLabel::clicked, this, &TSetForm::Image1Click);

  Label3 = new ClickableLabel(this);
  Label3->setObjectName("Label3");
  // Bottom-right corner of the banner: x 375, y 42, 120×18, ending at 495 and 60 inside the 505×64
  // banner. It is transparent so the gradient shows through.
  Label3->setGeometry(kWidth - 130, kBannerHeight - 22, 120, 18);
  Label3->setAttribute(Qt::WA_TranslucentBackground);
  Label3->setStyleSheet("background: transparent;");
  Label3->setCursor(Qt::PointingHandCursor);
  connect(Label3, &ClickableLabel::clicked, this, &TSetForm::Label3Click);

  auto* captionPanel = new QLabel(QString::fromUtf8("Velmora报告系统设置"), this);
  captionPanel->setObjectName("CaptionPanel");
  captionPanel->setGeometry(0, kBannerHeight, kWidth, 28);
  captionPanel->setIndent(12);
  captionPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  QFont captionFont = captionPanel->font();
  captionFont.setBold(true);
  captionPanel->setFont(captionFont);

  auto* group = new QGroupBox(QString::fromUtf8("连接参数"), this);
  group->setObjectName("ConnectionGroup");
  group->setGeometry(10, kBannerHeight + 36, kWidth - 20, 120);

  auto* libraryLabel = new QLabel(QString::fromUtf8("报告系统Dll："), group);
  libraryLabel->setGeometry(12, 34, 100, 22);
  RzEdit2 = new QLineEdit(group);
  RzEdit2->setObjectName("RzEdit2");
  RzEdit2->setGeometry(112, 34, 318, 24);
  RzEdit2->setStyleSheet(kEditStyle);
  libraryLabel->setBuddy(RzEdit2);
  SpeedButton2 = new QToolButton(group);
  SpeedButton2->setObjectName("SpeedButton2");
  SpeedButton2->setText("...");
  SpeedButton2->setGeometry(436, 34, 28, 24);
  connect(SpeedButton2, &QToolButton::clicked, this, &TSetForm::SpeedButton2Click);

  auto* databaseLabel = new QLabel(QString::fromUtf8("Velmora数据库："), group);
  databaseLabel->setObjectName("DatabaseLabel");
  databaseLabel->setGeometry(12, 74, 100, 22);
  // The database row is hidden, but FormCreate still fills it and the defaults and
  // SpeedButton1Click still change it; nothing saves it.
  databaseLabel->hide();
  RzEdit1 = new QLineEdit(group);
  RzEdit1->setObjectName("RzEdit1");
  RzEdit1->setGeometry(112, 74, 318, 24);
  RzEdit1->setStyleSheet(kEditStyle);
  RzEdit1->hide();
  SpeedButton1 = new QToolButton(group);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("...");
  SpeedButton1->setGeometry(436, 74, 28, 24);
  SpeedButton1->hide();
  connect(SpeedButton1, &QToolButton::clicked, this, &TSetForm::SpeedButton1Click);

  // Bottom row at y 238 with defaults on the left. OK sits at x 293 and Cancel at 399, each 96
  // wide, so Cancel ends 10 pixels from the right edge.
  const int buttonTop = kHeight - 40;
  RzBitBtn3 = new QPushButton(QString::fromUtf8("恢复默认"), this);
  RzBitBtn3->setObjectName("RzBitBtn3");
  RzBitBtn3->setGeometry(10, buttonTop, 96, 30);
  connect(RzBitBtn3, &QPushButton::clicked, this, &TSetForm::RzBitBtn3Click);
  RzBitBtn1 = new QPushButton(QString::fromUtf8("确定&O"), this);
  RzBitBtn1->setObjectName("RzBitBtn1");
  RzBitBtn1->setGeometry(kWidth - 212, buttonTop, 96, 30);
  connect(RzBitBtn1, &QPushButton::clicked, this, &TSetForm::RzBitBtn1Click);
  RzBitBtn2 = new QPushButton(QString::fromUtf8("取消&C"), this);
  RzBitBtn2->setObjectName("RzBitBtn2");
  RzBitBtn2->setGeometry(kWidth - 106, buttonTop, 96, 30);
  connect(RzBitBtn2, &QPushButton::clicked, this, &TSetForm::RzBitBtn2Click);

  // Centres on the primary screen's free area; with no screen, the window keeps Qt's placement.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));

  // Must run last, because it writes into the edits created above.
  FormCreate();
}

void TSetForm::FormCreate() {
  // Missing keys give empty fields, so the edits and databaseFolder_ then start empty.
  const HostSettings host = readHostSettings();
  RzEdit2->setText(qs(host.libraryPath));
  RzEdit1->setText(qs(host.databaseFile));
  databaseFolder_ = host.databaseDir;
}

void TSetForm::RzBitBtn1Click() {
  // Without the rights to write HKEY_LOCAL_MACHINE nothing is stored: say so and stay open,
  // rather than close as if the path had been saved.
  if (saveLibraryPath(RzEdit2->text().toStdString()) != SaveResult::Saved) {
    // KeyNotOpened and WriteFailed get the same message. kInterfaceKey starts with a backslash, so
    // the text reads HKEY_LOCAL_MACHINE\SOFTWARE\...\VelmoraStudyInterface.
    platform::messageSink().show(platform::Message{
        std::string("保存失败：无法写入注册表 HKEY_LOCAL_MACHINE") + kInterfaceKey +
            "。\n请以管理员(root)身份运行本程序。",
        platform::applicationTitle(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
    return;
  }
  close();
}

void TSetForm::RzBitBtn2Click() { close(); }

void TSetForm::RzBitBtn3Click() {
  // Only the edits change; nothing is stored until OK. With an empty databaseFolder_ the database
  // edit becomes just "DICOMdb.mdb", and with toolFolder "/opt/velmora/" the library edit becomes
  // "/opt/velmora/VelmoraStudy.dll".
  RzEdit1->setText(qs(defaultDatabaseFile(databaseFolder_)));
  RzEdit2->setText(qs(defaultLibraryPath(options_.toolFolder)));
}

void TSetForm::SpeedButton1Click() {
  platform::FileDialogOptions request;
  request.initialFolder = databaseFolder_;
  // An empty answer means the dialog was cancelled, and the edit keeps its text.
  if (auto chosen = platform::fileDialogs().getOpenFileName(request)) RzEdit1->setText(qs(*chosen));
}

void TSetForm::SpeedButton2Click() {
  platform::FileDialogOptions request;
  request.initialFolder = options_.toolFolder;
  if (auto chosen = platform::fileDialogs().getOpenFileName(request)) RzEdit2->setText(qs(*chosen));
}

void TSetForm::Image1Click() {
  // An empty address, the default when the ini sets none, opens nothing.
  if (!options_.homePage.empty()) platform::urlOpener().open(options_.homePage);
}

void TSetForm::Label3Click() {
  if (!options_.downloadPage.empty()) platform::urlOpener().open(options_.downloadPage);
}

}  // namespace velmora::setup
