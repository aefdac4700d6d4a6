/*
 * Tests the Qt-backed platform services under one shared QApplication: message boxes, Chinese
 * translations, the xdg-open based URL opener and the desktop folder lookup. It also tests the
 * recording and fake services that other tests install in their place. A modal box is answered by
 * a zero-delay timer queued before show(), which fires inside the box's own event loop. State
 * shared by the whole process, such as the application title, installed translators, installed
 * services and environment variables, is set per test and restored by scoped objects or explicit
 * resets.
 */
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"
#include "qt/qt_translations.h"
#include "temp_dir.h"
#include "testing/fake_desktop_services.h"
#include "testing/recording_message_sink.h"

// fontconfig keeps its caches to the end of the process; LeakSanitizer would call them leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velmora::platform {
namespace {

// The QApplication is made once and never deleted, since Qt allows only one per process and tests
// call app() in any order. argc and argv are static because QApplication keeps referring to them.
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
  // singleShot(0) queues the lambda, which runs only once show() enters the box's modal loop, so
  // this must be called before show().
  QTimer::singleShot(0, [text, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // ASSERT_TRUE inside the lambda returns from the lambda only, not from the test.
    ASSERT_TRUE(box);
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
    // Buttons are matched by their full translated text, mnemonic such as (&Y) included.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == text) return b->click();
    // "escape" is no button text: reject() does what pressing Escape does.
    if (text == "escape") return box->reject();
    ADD_FAILURE() << "no button " << text.toStdString();
    // Rejecting when no button matches keeps show() from blocking forever.
    box->reject();
  });
}

TEST(QtMessageSink, ShowsTheBoxAndAnswersWithTheClickedButton) {
  app();
  // This title becomes the caption of every box whose Message leaves the caption empty.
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
  // The escape cases show that Escape answers No for YesNo and Cancel for OkCancel.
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
  // An explicit caption overrides the application title, and MessageIcon::Error maps to
  // QMessageBox::Critical.
  sink.show(Message{"t", "Own caption", MessageIcon::Error, MessageButtons::OkCancel});
  EXPECT_EQ(seen.title, "Own caption");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons.size(), 2);
  // The title is shared by the whole process, so it is cleared for later tests.
  setApplicationTitle("");
}

TEST(RecordingMessageSink, RecordsAndAnswersFromItsScript) {
  RecordingMessageSink sink;
  // While installed is alive, showMessage() and messageSink() reach the recording sink.
  ScopedMessageSink installed(sink);
  setApplicationTitle("标题");
  showMessage("plain");
  // The first box was answered Ok before any script existed. No is the one scripted answer, and
  // with the script used up the RetryCancel box answers Retry, as answers() records.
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
    // The fakes are installed only inside this block, and what they recorded stays readable on
    // them afterwards.
    ScopedDesktopServices installed(dialogs, opener);
    dialogs.scriptAnswer("/opt/velmora/VelmoraStudy.dll");
    EXPECT_EQ(fileDialogs().getOpenFileName({"", "/opt/velmora", "", "*.dll"}),
              "/opt/velmora/VelmoraStudy.dll");
    // With no answer scripted, the save dialog answers nullopt, as a cancel would.
    EXPECT_EQ(fileDialogs().getSaveFileName({"保存", "/tmp", "a.pdf", ""}), std::nullopt);
    // The opener answers true until setResult(false) changes it.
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
  // A folder with no catalogues installs nothing and returns null, so the buttons keep their
  // English texts.
  EXPECT_EQ(installQtTranslations(QStringLiteral("/nonexistent")), nullptr);
  QDialogButtonBox english(QDialogButtonBox::Cancel);
  EXPECT_NE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  // The caller owns the returned translator and here removes and deletes it itself.
  QTranslator* installed = installQtTranslations();
  ASSERT_NE(installed, nullptr) << "Qt's zh_CN translations (qt6-translations-l10n) are missing";
  QDialogButtonBox chinese(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(chinese.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  EXPECT_EQ(chinese.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
  QCoreApplication::removeTranslator(installed);
  delete installed;
}

// The file dialogs' type column: Qt's catalogue has no Chinese for these.
TEST(QtTranslations, FileTypesReadInChinese) {
  app();
  test::TempDir dir;
  const QFileInfo folder(QString::fromStdString(dir.path().string()));
  QAbstractFileIconProvider types;
  QTranslator* installed = installQtTranslations();
  ASSERT_NE(installed, nullptr) << "Qt's zh_CN translations (qt6-translations-l10n) are missing";
  // These texts come from translations added in the QAbstractFileIconProvider context. A string
  // the function does not supply, in that same context, passes through unchanged.
  EXPECT_EQ(types.type(folder), QStringLiteral("文件夹"));
  EXPECT_EQ(types.type(QFileInfo(QStringLiteral("/"))), QStringLiteral("驱动器"));
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "File"),
            QStringLiteral("文件"));
  // Other contexts keep the catalogue's own texts.
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Nothing of ours"),
            QStringLiteral("Nothing of ours"));
  delete installed;  // uninstalls both
  EXPECT_EQ(types.type(folder), QStringLiteral("Folder"));
}

// Processes events until `done` or `ms` have passed.
template <typename Done>
bool waitFor(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  // Events are handled in slices of at most 20 ms so queued callbacks such as process-exit notices
  // can run. done is checked once more after the time runs out, so a late success still counts.
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// xdg-open's exit status is the opener's verdict: a failure reaches the caller after the start.
TEST(QtUrlOpener, TheDesktopOpenersFailureReachesTheCaller) {
  app();
  test::TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  // The script appends its argument to opened and exits with the status read from code, so each
  // case changes the status without rewriting the script.
  test::writeBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " +
                                         (dir / "opened").string() + "\nexit $(cat " +
                                         (dir / "code").string() + ")\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // The script's folder comes first on PATH, so QtUrlOpener starts it instead of the system
  // xdg-open.
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  // The blank and the Chinese characters in the name show that the path reaches the script as a
  // single argument.
  const std::string document = (dir / "报告 格式.fr3").string();
  // The cases pair xdg-open exit statuses with the OpenFailure handed to the callback: 3 gives
  // NoProgram, 2 NotFound, 4 Failed, and 0 no failure.
  struct Case {
    const char* code;
    std::optional<OpenFailure> failure;
  } cases[] = {{"3", OpenFailure::NoProgram},
               {"2", OpenFailure::NotFound},
               {"4", OpenFailure::Failed},
               {"0", std::nullopt}};
  QtUrlOpener opener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    test::writeBytes(dir / "code", c.code);
    std::filesystem::remove(dir / "opened");
    std::vector<OpenFailure> failures;
    // open() answers true once the process starts, and the exit status arrives later through the
    // callback.
    ASSERT_TRUE(opener.open(document, [&failures](OpenFailure why) { failures.push_back(why); }));
    EXPECT_TRUE(failures.empty());  // never before open() has returned
    if (c.failure) {
      ASSERT_TRUE(waitFor([&] { return !failures.empty(); }, 10000));
      EXPECT_EQ(failures, std::vector<OpenFailure>{*c.failure});
    } else {
      ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir / "opened"); }, 10000));
      // After a success the test waits another 500 ms, giving a wrong failure report time to
      // arrive.
      waitFor([] { return false; }, 500);
      EXPECT_TRUE(failures.empty());
    }
    EXPECT_EQ(test::readBytes(dir / "opened"), document + "\n");
  }
  // Without the desktop's opener nothing starts (the offscreen platform opens nothing either).
  test::ScopedEnv noOpener("PATH", (dir / "empty").string());
  // With PATH naming a folder that was never created, open() returns false at once.
  EXPECT_FALSE(opener.open(document, {}));
}

TEST(DesktopFolder, TheHomeFolderWhenThereIsNoDesktop) {
  app();
  test::TempDir home;
  // HOME and XDG_CONFIG_HOME are redirected so the real user's folders cannot leak in. Without a
  // Desktop folder the answer is HOME itself, and once Desktop exists, its path.
  test::ScopedEnv homeVariable("HOME", home.path().string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  EXPECT_EQ(desktopFolder(), QString::fromStdString(home.path().string()));
  std::filesystem::create_directories(home / "Desktop");
  EXPECT_EQ(desktopFolder(), QString::fromStdString((home / "Desktop").string()));
}

}  // namespace
}  // namespace velmora::platform
