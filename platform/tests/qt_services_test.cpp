#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "qt/qt_message_sink.h"
#include "qt/qt_translations.h"
#include "testing/fake_desktop_services.h"
#include "testing/recording_message_sink.h"

// fontconfig keeps its caches to the end of the process; LeakSanitizer would call them leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velmora::platform {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "qt_services_test";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// Clicks the button with `text` on the modal box once it is shown; records what the box showed.
struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

void clickWhenShown(const QString& text, BoxSeen* seen) {
  QTimer::singleShot(0, [text, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == text) return b->click();
    if (text == "escape") return box->reject();
    ADD_FAILURE() << "no button " << text.toStdString();
    box->reject();
  });
}

TEST(QtMessageSink, ShowsTheBoxAndAnswersWithTheClickedButton) {
  app();
  setApplicationTitle("VelmoraReport系统设置");
  QtMessageSink sink;
  struct Case {
    MessageButtons buttons;
    const char* click;
    MessageAnswer answer;
  } cases[] = {
      {MessageButtons::Ok, "确定", MessageAnswer::Ok},
      {MessageButtons::OkCancel, "取消", MessageAnswer::Cancel},
      {MessageButtons::YesNo, "否(&N)", MessageAnswer::No},
      {MessageButtons::YesNoCancel, "是(&Y)", MessageAnswer::Yes},
      {MessageButtons::RetryCancel, "重试(&R)", MessageAnswer::Retry},
      {MessageButtons::AbortRetryIgnore, "忽略(&I)", MessageAnswer::Ignore},
      {MessageButtons::YesNo, "escape", MessageAnswer::No},
      {MessageButtons::OkCancel, "escape", MessageAnswer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    BoxSeen seen;
    clickWhenShown(QString::fromUtf8(c.click), &seen);
    EXPECT_EQ(sink.show(Message{"写注册表失败！", "", MessageIcon::Warning, c.buttons}), c.answer);
    EXPECT_EQ(seen.title.toStdString(), "VelmoraReport系统设置");
    EXPECT_EQ(seen.text.toStdString(), "写注册表失败！");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
  }
  BoxSeen seen;
  clickWhenShown("确定", &seen);
  sink.show(Message{"t", "Own caption", MessageIcon::Error, MessageButtons::OkCancel});
  EXPECT_EQ(seen.title, "Own caption");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons.size(), 2);
  setApplicationTitle("");
}

TEST(RecordingMessageSink, RecordsAndAnswersFromItsScript) {
  RecordingMessageSink sink;
  ScopedMessageSink installed(sink);
  setApplicationTitle("标题");
  showMessage("plain");
  sink.scriptAnswers({MessageAnswer::No});
  EXPECT_EQ(messageSink().show(Message{"q?", "c", MessageIcon::Question, MessageButtons::YesNo}),
            MessageAnswer::No);
  EXPECT_EQ(messageSink().show(Message{"r", "c", MessageIcon::Error, MessageButtons::RetryCancel}),
            MessageAnswer::Retry);
  ASSERT_EQ(sink.messages().size(), 3u);
  EXPECT_EQ(sink.messages()[0].text, "plain");
  EXPECT_EQ(sink.messages()[0].caption, "标题");
  EXPECT_EQ(sink.messages()[1].icon, MessageIcon::Question);
  EXPECT_EQ(sink.messages()[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(sink.answers(), (std::vector<MessageAnswer>{MessageAnswer::Ok, MessageAnswer::No,
                                                        MessageAnswer::Retry}));
  setApplicationTitle("");
}

TEST(FakeDesktopServices, RecordRequestsAndAnswerFromTheirScript) {
  FakeFileDialogs dialogs;
  FakeUrlOpener opener;
  {
    ScopedDesktopServices installed(dialogs, opener);
    dialogs.scriptAnswer("/opt/velmora/VelmoraStudy.dll");
    EXPECT_EQ(fileDialogs().getOpenFileName({"", "/opt/velmora", "", "*.dll"}),
              "/opt/velmora/VelmoraStudy.dll");
    EXPECT_EQ(fileDialogs().getSaveFileName({"保存", "/tmp", "a.pdf", ""}), std::nullopt);
    EXPECT_TRUE(urlOpener().open("https://example.org/"));
    opener.setResult(false);
    EXPECT_FALSE(urlOpener().open("/tmp/a.pdf"));
  }
  ASSERT_EQ(dialogs.requests().size(), 2u);
  EXPECT_EQ(dialogs.requests()[0].kind, FakeFileDialogs::Kind::Open);
  EXPECT_EQ(dialogs.requests()[0].options.initialFolder, "/opt/velmora");
  EXPECT_EQ(dialogs.requests()[1].options.fileName, "a.pdf");
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://example.org/", "/tmp/a.pdf"}));
  // Uninstalled: the defaults cancel and open nothing.
  EXPECT_EQ(fileDialogs().getOpenFileName({}), std::nullopt);
  EXPECT_FALSE(urlOpener().open("https://example.org/"));
}

TEST(QtTranslations, QtsOwnButtonsReadInChinese) {
  app();
  EXPECT_EQ(installQtTranslations(QStringLiteral("/nonexistent")), nullptr);
  QDialogButtonBox english(QDialogButtonBox::Cancel);
  EXPECT_NE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  QTranslator* installed = installQtTranslations();
  ASSERT_NE(installed, nullptr) << "Qt's zh_CN translations (qt6-translations-l10n) are missing";
  QDialogButtonBox chinese(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(chinese.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  EXPECT_EQ(chinese.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
  QCoreApplication::removeTranslator(installed);
  delete installed;
}

}  // namespace
}  // namespace velmora::platform
