/*
 * Drives TSetForm through its real widgets against a registry hive that each test redirects into a
 * fresh temporary folder through VELMORA_REGISTRY_HKLM. SetUp swaps the message, file-dialog and
 * URL services for recording fakes and TearDown restores them, so tests can check what the form
 * showed, asked and opened. Comparing the hive file's bytes before and after proves that reading,
 * browsing or cancelling wrote nothing. The form reads the registry in its constructor, so
 * registry values must be written before makeForm.
 */
#include "setup/app/set_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "core/registry.h"
#include "qt_test_app.h"
#include "setup/core/host_settings.h"
#include "temp_dir.h"
#include "testing/fake_desktop_services.h"
#include "testing/recording_message_sink.h"

// fontconfig keeps its caches to the end of the process; LeakSanitizer would call them leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velmora::setup {
namespace {

using platform::Registry;
using platform::RegistryRoot;

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string, since the stream yields no characters.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SetFormTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }

  void SetUp() override {
    // Makes a fresh temporary folder for each test; resetting the optional in TearDown removes it.
    scratch.emplace();
    dir = scratch->path();
    // Set before any Registry or form is made, so every hive access in the test lands in this
    // folder.
    setenv("VELMORA_REGISTRY_HKLM", (dir / "hklm").c_str(), 1);
    previousSink = platform::setMessageSink(&messages);
    previousDialogs = platform::setFileDialogs(&dialogs);
    previousOpener = platform::setUrlOpener(&opener);
    // The form's error message uses this title as its caption, which the no-rights test checks.
    platform::setApplicationTitle("VelmoraReport系统设置");
  }

  void TearDown() override {
    platform::setMessageSink(previousSink);
    platform::setFileDialogs(previousDialogs);
    platform::setUrlOpener(previousOpener);
    unsetenv("VELMORA_REGISTRY_HKLM");
    scratch.reset();
  }

  // Goes through Registry just as the form does, creating the key when it is missing.
  static void writeValue(const char* key, const char* name, const std::string& value) {
    Registry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.openKey(key, true));
    reg.writeString(name, value);
  }

  std::filesystem::path hive() const { return Registry::hiveFile(RegistryRoot::LocalMachine); }

  // Shown so that isVisible can tell an open window from a closed, hidden one.
  std::unique_ptr<TSetForm> makeForm(SetFormOptions options = {"/opt/velmora/", "", ""}) {
    auto form = std::make_unique<TSetForm>(options);
    form->show();
    return form;
  }

  static QLineEdit* edit(TSetForm& form, const char* name) {
    return form.findChild<QLineEdit*>(name);
  }
  static void click(TSetForm& form, const char* name) {
    // Fails the test by name if the button is missing; the click lands at the button's centre.
    auto* button = form.findChild<QAbstractButton*>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::optional<velmora::platform::test::TempDir> scratch;

  std::filesystem::path dir;
  platform::RecordingMessageSink messages;
  platform::FakeFileDialogs dialogs;
  platform::FakeUrlOpener opener;
  platform::MessageSink* previousSink = nullptr;
  platform::FileDialogs* previousDialogs = nullptr;
  platform::UrlOpener* previousOpener = nullptr;
};

TEST_F(SetFormTest, WindowAsDesigned) {
  auto form = makeForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Velmora报告系统设置");
  EXPECT_EQ(form->size(), QSize(505, 278));
  EXPECT_EQ(form->findChild<QPushButton*>("RzBitBtn1")->text().toStdString(), "确定&O");
  EXPECT_EQ(form->findChild<QPushButton*>("RzBitBtn2")->text().toStdString(), "取消&C");
  EXPECT_EQ(form->findChild<QPushButton*>("RzBitBtn3")->text().toStdString(), "恢复默认");
  EXPECT_TRUE(edit(*form, "RzEdit2")->isVisible());
  EXPECT_FALSE(edit(*form, "RzEdit1")->isVisible());
  EXPECT_FALSE(form->findChild<QToolButton*>("SpeedButton1")->isVisible());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form->findChild<QGroupBox*>("ConnectionGroup")->title().toStdString(), "连接参数");
  EXPECT_EQ(form->findChild<QLabel*>("CaptionPanel")->text().toStdString(), "Velmora报告系统设置");
  std::map<std::string, bool> labels;  // text -> shown
  // Only labels with text count, so the pixmap banner and the empty Label3 drop out.
  for (const QLabel* label : form->findChildren<QLabel*>())
    if (!label->text().isEmpty()) labels[label->text().toStdString()] = label->isVisible();
  EXPECT_EQ(labels, (std::map<std::string, bool>{{"Velmora报告系统设置", true},
                                                 {"报告系统Dll：", true},
                                                 {"Velmora数据库：", false}}));
  EXPECT_EQ(form->findChild<QLabel*>("Image1")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SetFormTest, NoHostKeys) {
  auto form = makeForm();
  EXPECT_EQ(edit(*form, "RzEdit2")->text(), "");
  EXPECT_EQ(edit(*form, "RzEdit1")->text(), "");
  click(*form, "RzBitBtn3");
  EXPECT_EQ(edit(*form, "RzEdit2")->text().toStdString(), "/opt/velmora/VelmoraStudy.dll");
  // No Database Dir was read, so the default is the bare file name.
  EXPECT_EQ(edit(*form, "RzEdit1")->text().toStdString(), "DICOMdb.mdb");
  // Read-only opens must leave even the hive file uncreated.
  EXPECT_FALSE(std::filesystem::exists(hive())) << "reading must not create keys";
}

TEST_F(SetFormTest, BothHostKeys) {
  writeValue(kInterfaceKey, "path", "/opt/host/VelmoraStudy.dll");
  writeValue(kSettingsKey, "Database Dir", "/srv/dicom/db/");
  auto form = makeForm();
  EXPECT_EQ(edit(*form, "RzEdit2")->text().toStdString(), "/opt/host/VelmoraStudy.dll");
  EXPECT_EQ(edit(*form, "RzEdit1")->text().toStdString(), "/srv/dicom/db/DICOMdb.mdb");
  EXPECT_EQ(form->databaseFolder(), "/srv/dicom/db/");
  click(*form, "RzBitBtn3");
  EXPECT_EQ(edit(*form, "RzEdit1")->text().toStdString(), "/srv/dicom/db/DICOMdb.mdb");
}

TEST_F(SetFormTest, KeysSpelledInLowerCase) {
  // Key and value names written in another case must still be found by the form's lookups.
  writeValue("\\software\\velmora medical\\velmora\\velmorastudyinterface", "PATH",
             "/lower/VelmoraStudy.dll");
  writeValue("\\software\\velmora medical\\velmora\\settings", "database dir", "/lower/db/");
  auto form = makeForm();
  EXPECT_EQ(edit(*form, "RzEdit2")->text().toStdString(), "/lower/VelmoraStudy.dll");
  EXPECT_EQ(edit(*form, "RzEdit1")->text().toStdString(), "/lower/db/DICOMdb.mdb");
  // Saving goes into the existing key, not a second one with the design's spelling.
  edit(*form, "RzEdit2")->setText("/new/VelmoraStudy.dll");
  click(*form, "RzBitBtn1");
  Registry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.openKey("\\software\\velmora medical\\velmora", false));
  // There are still exactly the two lower-case keys, with no third key in kInterfaceKey's
  // spelling.
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"velmorastudyinterface", "settings"}));
  ASSERT_TRUE(reg.openKey(kInterfaceKey, false));
  // The value keeps its stored name PATH and is read back as path.
  EXPECT_EQ(reg.getValueNames(), std::vector<std::string>{"PATH"});
  EXPECT_EQ(reg.readString("path"), "/new/VelmoraStudy.dll");
}

TEST_F(SetFormTest, DefaultsThenCancelLeaveTheRegistryByteIdentical) {
  writeValue(kInterfaceKey, "path", "/opt/host/VelmoraStudy.dll");
  writeValue(kSettingsKey, "Database Dir", "/srv/dicom/db/");
  const std::string before = readBytes(hive());
  auto form = makeForm();
  click(*form, "RzBitBtn3");
  click(*form, "RzBitBtn2");
  EXPECT_FALSE(form->isVisible());
  // The defaults changed only the edits and Cancel stores nothing, so the hive is unchanged to the
  // byte.
  EXPECT_EQ(readBytes(hive()), before);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SetFormTest, OkWritesExactlyTheOneValue) {
  writeValue(kSettingsKey, "Database Dir", "/srv/dicom/db/");
  writeValue(kInterfaceKey, "other", "kept");
  auto form = makeForm();
  click(*form, "RzBitBtn3");
  click(*form, "RzBitBtn1");
  EXPECT_FALSE(form->isVisible());
  Registry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.openKey(kInterfaceKey, false));
  // The other value survives, and the settings key keeps only its one value.
  EXPECT_EQ(reg.getValueNames(), (std::vector<std::string>{"other", "path"}));
  // This is the library default built from the default toolFolder.
  EXPECT_EQ(reg.readString("path"), "/opt/velmora/VelmoraStudy.dll");
  EXPECT_EQ(reg.readString("other"), "kept");
  ASSERT_TRUE(reg.openKey(kSettingsKey, false));
  EXPECT_EQ(reg.getValueNames(), std::vector<std::string>{"Database Dir"});
  EXPECT_EQ(reg.readString("Database Dir"), "/srv/dicom/db/");
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SetFormTest, OkCreatesTheKeyAndStoresAnEmptyPath) {
  auto form = makeForm();
  click(*form, "RzBitBtn1");
  Registry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.openKey(kInterfaceKey, false));
  EXPECT_TRUE(reg.valueExists("path"));
  // An empty edit still stores an empty path, and the settings key is not created.
  EXPECT_EQ(reg.readString("path"), "");
  EXPECT_FALSE(reg.keyExists(kSettingsKey));
}

TEST_F(SetFormTest, NoRightsShowsTheMessageWritesNothingAndStaysOpen) {
  // A regular file stands where the hive's folder would have to be made, so no key can be opened
  // or created.
  std::ofstream(dir / "file") << "x";
  setenv("VELMORA_REGISTRY_HKLM", (dir / "file" / "hklm").c_str(), 1);
  auto form = makeForm();
  edit(*form, "RzEdit2")->setText("/opt/velmora/VelmoraStudy.dll");
  click(*form, "RzBitBtn1");
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(messages.messages().size(), 1u);
  const platform::Message& shown = messages.messages()[0];
  EXPECT_EQ(shown.text,
            "保存失败：无法写入注册表 HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora "
            "Medical\\Velmora\\VelmoraStudyInterface。\n"
            "请以管理员(root)身份运行本程序。");
  EXPECT_EQ(shown.caption, "VelmoraReport系统设置");
  EXPECT_EQ(shown.icon, platform::MessageIcon::Error);
  // The blocking file is untouched.
  EXPECT_EQ(readBytes(dir / "file"), "x");
}

TEST_F(SetFormTest, ExistingKeyWithoutRightsToWriteTheValue) {
  writeValue(kInterfaceKey, "path", "/old/VelmoraStudy.dll");
  const std::string before = readBytes(hive());
  auto form = makeForm();
  // Take the rights away after the key was opened: the hive's folder becomes unwritable.
  std::filesystem::rename(dir / "hklm", dir / "hklm.real");
  // A plain file now takes the folder's name, so the save cannot reach the hive.
  std::ofstream(dir / "hklm") << "x";
  edit(*form, "RzEdit2")->setText("/new/VelmoraStudy.dll");
  click(*form, "RzBitBtn1");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(messages.messages().size(), 1u);
  // The moved-aside hive still holds the old path unchanged.
  EXPECT_EQ(readBytes(dir / "hklm.real" / hive().filename()), before);
}

TEST_F(SetFormTest, BrowseButtonsUseTheFileDialog) {
  writeValue(kSettingsKey, "Database Dir", "/srv/dicom/db/");
  const std::string before = readBytes(hive());
  auto form = makeForm();
  // Scripted only once, so the second click gets no answer, which the form treats as a cancel.
  dialogs.scriptAnswer("/usr/lib/velmora/VelmoraStudy.so");
  click(*form, "SpeedButton2");
  EXPECT_EQ(edit(*form, "RzEdit2")->text().toStdString(), "/usr/lib/velmora/VelmoraStudy.so");
  click(*form, "SpeedButton2");  // cancelled: the edit keeps its text
  EXPECT_EQ(edit(*form, "RzEdit2")->text().toStdString(), "/usr/lib/velmora/VelmoraStudy.so");
  dialogs.scriptAnswer("/srv/other.mdb");
  // Called directly because the hidden button cannot be clicked.
  form->SpeedButton1Click();  // the hidden browse button
  EXPECT_EQ(edit(*form, "RzEdit1")->text().toStdString(), "/srv/other.mdb");
  // The cancelled request counts too. The library browse starts in the tool folder, and the
  // database browse starts in the folder read from the registry.
  ASSERT_EQ(dialogs.requests().size(), 3u);
  EXPECT_EQ(dialogs.requests()[0].kind, platform::FakeFileDialogs::Kind::Open);
  EXPECT_EQ(dialogs.requests()[0].options.initialFolder, "/opt/velmora/");
  EXPECT_EQ(dialogs.requests()[2].options.initialFolder, "/srv/dicom/db/");
  EXPECT_EQ(readBytes(hive()), before) << "browsing writes nothing";
}

TEST_F(SetFormTest, BannerAndLabelOpenTheMakersPages) {
  {
    auto form =
        makeForm({"/opt/velmora/", "https://maker.example/", "https://maker.example/download"});
    auto* banner = form->findChild<QLabel*>("Image1");
    auto* label = form->findChild<QLabel*>("Label3");
    // (10, 10) is on the banner but clear of Label3 at its bottom right.
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://maker.example/",
                                                         "https://maker.example/download"}));
  }
  // The opener is not reset between forms, so the count must stay at two.
  auto form = makeForm();  // no addresses set up: nothing opens
  QTest::mouseClick(form->findChild<QLabel*>("Image1"), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(form->findChild<QLabel*>("Label3"), Qt::LeftButton);
  EXPECT_EQ(opener.opened().size(), 2u);
}

}  // namespace
}  // namespace velmora::setup
