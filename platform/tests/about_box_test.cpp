// The about box: its links open the maker's addresses, and nothing shows or opens when an
// address is empty (the default).

#include "qt/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "qt_test_app.h"
#include "testing/fake_desktop_services.h"

namespace velmora::platform {
namespace {

void ensureApplication() { velmora::test::qtApp(); }

// Sends a left press and a release straight to the label at (2, 2) in its own coordinates, so no
// window needs to be shown.
void click(QLabel* label) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(label, &release);
}

TEST(AboutBox, LinksOpenTheAddressesAndEmptyOnesNothing) {
  ensureApplication();
  FakeFileDialogs dialogs;
  FakeUrlOpener opener;
  // Links record their target in the fake opener instead of launching anything, and the guard
  // restores the previous services when the test ends.
  ScopedDesktopServices services(dialogs, opener);
  struct Case {
    const char* name;
    QString web, mail;
    std::vector<std::string> opened;
  } const cases[] = {
      {"empty by default", {}, {}, {}},
      {"both",
       "https://maker.example/",
       "info@maker.example",
       {"https://maker.example/", "mailto:info@maker.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutBoxInfo info;
    info.title = QStringLiteral("Tessaro");
    info.productName = QStringLiteral("Tessaro");
    info.webAddress = c.web;
    info.mailAddress = c.mail;
    AboutBox box(info);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(box.webLabel()->isVisibleTo(&box), !c.web.isEmpty());
    // One opener collects entries across all cases, so only the opens from here on belong to this
    // case.
    const std::size_t before = opener.opened().size();
    click(box.webLabel());
    click(box.mailLabel());
    // In the empty case, clicking the hidden labels must add nothing. In the other case the mail
    // address is expected to gain a mailto: prefix.
    EXPECT_EQ(std::vector<std::string>(opener.opened().begin() + before, opener.opened().end()),
              c.opened);
  }
}

}  // namespace
}  // namespace velmora::platform
