/*
 * Builds the about box at fixed pixel positions, reads the maker's addresses from the current
 * user's registry, and turns the web and mail labels into links. The dialog filters events on both
 * labels: a press turns a label red, and a release turns it blue again and opens its address only
 * if the pointer is still over it. showAboutBox runs the box modally on the stack, so it is
 * destroyed when exec returns.
 */
#include "qt/about_box.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "core/desktop_services.h"
#include "core/registry.h"

namespace velmora::platform {

namespace {

constexpr const char* kAboutKey = "Software\\Velmora\\About";

QLabel* linkLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  font.setUnderline(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: blue"));
  label->move(x, y);
  label->adjustSize();
  // An empty address gives a hidden label, so there is nothing to see or click.
  label->setVisible(!text.isEmpty());
  return label;
}

}  // namespace

AboutBoxInfo aboutBoxSettings(const QString& productName) {
  AboutBoxInfo info;
  info.productName = productName;
  // Registry failures throw; the catch below leaves the addresses empty and the box still shows.
  try {
    Registry registry(RegistryRoot::CurrentUser);
    if (registry.openKeyReadOnly(kAboutKey)) {
      // A missing value leaves the address empty. An integer value makes readString throw, and the
      // catch then drops both links.
      if (registry.valueExists("WebAddress"))
        info.webAddress = QString::fromStdString(registry.readString("WebAddress"));
      if (registry.valueExists("MailAddress"))
        info.mailAddress = QString::fromStdString(registry.readString("MailAddress"));
    }
  } catch (const std::exception&) {
    // Unreadable settings: no links.
  }
  return info;
}

AboutBox::AboutBox(const AboutBoxInfo& info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      info_(info) {
  setWindowTitle(info.title);
  setFixedSize(323, 197);
  auto* name = new QLabel(info.productName, this);
  name->setObjectName(QStringLiteral("TitleLabel"));
  QFont nameFont(QStringLiteral("Arial"));
  nameFont.setPixelSize(21);
  nameFont.setBold(true);
  name->setFont(nameFont);
  name->move(80, 13);
  name->adjustSize();
  auto* version = new QLabel(info.version, this);
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(11);
  version->setFont(small);
  version->move(211, 20);
  version->adjustSize();
  web_ = linkLabel(this, info.webAddress, 33, 114);
  mail_ = linkLabel(this, info.mailAddress, 35, 134);
  for (QLabel* label : {web_, mail_}) {
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
  }
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(29, 158, 284, 2);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(248, 168, 64, 23);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Centres the dialog on the primary screen's free area, for example a centre of (959,519) minus
  // the rect centre (161,98) gives (798,421). Without a screen, Qt's own placement stays.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  // Events for anything other than the two link labels go straight to the base filter.
  if (!label || (label != web_ && label != mail_)) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      label->setStyleSheet(QStringLiteral("color: red"));
      break;
    case QEvent::MouseButtonRelease:
      label->setStyleSheet(QStringLiteral("color: blue"));
      // The position is in label coordinates, so releasing after dragging off the label cancels
      // the click.
      if (label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        openLink(label);
      break;
    default:
      break;
  }
  // Returns the base result, not true, so the label still gets its mouse events.
  return QDialog::eventFilter(watched, event);
}

void AboutBox::openLink(QLabel* label) {
  const QString address = label == web_ ? info_.webAddress : info_.mailAddress;
  if (address.isEmpty()) return;
  // A bare mail address gets the mailto: scheme added in front unless it already has it. A web
  // address is opened as stored.
  const QString url = label == mail_ && !address.startsWith(QStringLiteral("mailto:"))
                          ? QStringLiteral("mailto:") + address
                          : address;
  urlOpener().open(url.toStdString());
}

void showAboutBox(const AboutBoxInfo& info, QWidget* parent) {
  AboutBox box(info, parent);
  box.exec();
}

}  // namespace velmora::platform
