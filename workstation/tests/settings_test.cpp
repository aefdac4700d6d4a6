/*
 * Exercises loading, checking and saving of the workstation settings, and the host's database and
 * image-store paths, each test against its own TempDir and PrivateRegistry so no values carry over
 * between tests. Loading on first start creates the user key but returns defaults only in memory,
 * while a key that cannot be opened yields empty, zero and false values instead. The form check
 * must refuse bad input with a message before anything is saved, and saved values must load back
 * unchanged. The last test takes the machine-hive example out of the README and reads it as the
 * workstation does, so the documented value and the reader must agree.
 */
#include "workstation/core/settings.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "core/registry.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::Registry;
using platform::RegistryRoot;

TEST(Settings, FirstStartCreatesTheKeyAndUsesDefaults) {
  TempDir dir;
  PrivateRegistry registry(dir.path());
  auto loaded = loadWorkstationSettings();
  EXPECT_TRUE(loaded.keyOpened);
  EXPECT_EQ(loaded.values.paper, "A4");
  EXPECT_EQ(loaded.values.hospitalName, "样例医院");
  EXPECT_EQ(loaded.values.editFontSize, 12);
  EXPECT_TRUE(loaded.values.autoExitWord);
  EXPECT_TRUE(loaded.values.useVideoCap);
  EXPECT_EQ(loaded.values.exitWordDelayTimes, 10);
  Registry reg(RegistryRoot::CurrentUser);
  EXPECT_TRUE(reg.keyExists(kSettingsKey));
  ASSERT_TRUE(reg.openKey(kSettingsKey, false));
  // The key is created empty: the defaults checked above come from code, not from values written
  // at first start.
  EXPECT_TRUE(reg.getValueNames().empty());
}

TEST(Settings, KeyThatCannotBeOpenedReadsNothing) {
  TempDir dir;
  PrivateRegistry registry(dir.path());
  // A plain file is written here so the HKCU hive can be pointed at a path beneath it, where no
  // key can ever be created or opened.
  platform::test::writeBytes(dir / "file", "x");
  ScopedEnv hkcu("VELMORA_REGISTRY_HKCU", (dir / "file" / "hkcu").string());
  auto loaded = loadWorkstationSettings();
  EXPECT_FALSE(loaded.keyOpened);
  // Unlike the first test, a failed open gives empty and zero values, not the defaults.
  EXPECT_EQ(loaded.values.paper, "");
  EXPECT_EQ(loaded.values.hospitalName, "");
  EXPECT_FALSE(loaded.values.useVideoCap);
  EXPECT_FALSE(loaded.values.autoExitWord);
  EXPECT_EQ(loaded.values.exitWordDelayTimes, 0);
}

TEST(Settings, FormIsCheckedBeforeAnythingIsWritten) {
  SettingsForm good{"医院", "B5", true, false, false, "7", "14", false};
  struct Case {
    const char* what;
    SettingsForm form;
    QString message;
  } cases[] = {
      {"no hospital",
       {"", "A4", false, false, false, "10", "12", true},
       "医院名称为空,请重新输入!"},
      {"no paper", {"x", "", false, false, false, "10", "12", true}, "请选择打印纸张!"},
      {"bad delay",
       {"x", "A4", false, false, false, "ten", "12", true},
       "'ten' 不是有效的等待秒数"},
      {"bad font", {"x", "A4", false, false, false, "10", "1.5", true}, "'1.5' 不是有效的字号"},
      {"font too large",
       {"x", "A4", false, false, false, "10", "200", true},
       "字号 200 超出范围,请输入 6 到 72 之间的字号!"},
      {"font too small",
       {"x", "A4", false, false, false, "10", "5", true},
       "字号 5 超出范围,请输入 6 到 72 之间的字号!"},
  };
  // Each case breaks one field of an otherwise valid form, so each must fail with that field's own
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto check = checkSettingsForm(c.form);
    EXPECT_FALSE(check.succeeded());
    EXPECT_EQ(QString::fromStdString(check.reason()), c.message);
  }
  auto check = checkSettingsForm(good);
  ASSERT_TRUE(check.succeeded());
  // On success the check hands back the parsed numbers: the texts "7" and "14" become 7 and 14.
  EXPECT_EQ(check->exitWordDelayTimes, 7);
  EXPECT_EQ(check->editFontSize, 14);
  // Both ends of the font range 6 to 72 are accepted, while 5 and 200 above are refused.
  for (const char* edge : {"6", "72"}) {
    good.editFontSize = QString::fromLatin1(edge);
    EXPECT_TRUE(checkSettingsForm(good).succeeded()) << edge;
  }
}

TEST(Settings, SavedValuesComeBack) {
  TempDir dir;
  PrivateRegistry registry(dir.path());
  WorkstationSettings s;
  s.paper = "16K";
  s.hospitalName = "第一医院";
  s.printViewWord = true;
  s.autoExitWord = false;
  s.exitWordDelayTimes = 3;
  s.editFontSize = 18;
  s.useVideoCap = false;
  ASSERT_TRUE(saveWorkstationSettings(s).succeeded());
  auto loaded = loadWorkstationSettings().values;
  EXPECT_EQ(loaded.paper, "16K");
  EXPECT_EQ(loaded.hospitalName, "第一医院");
  EXPECT_TRUE(loaded.printViewWord);
  EXPECT_FALSE(loaded.autoExitWord);
  EXPECT_EQ(loaded.exitWordDelayTimes, 3);
  EXPECT_EQ(loaded.editFontSize, 18);
  EXPECT_FALSE(loaded.useVideoCap);
}

TEST(Settings, HostDatabaseAndImageStore) {
  struct Case {
    const char* what;
    const char* databaseDir;  // nullptr: no value
    const char* storageDir;
    QString databaseFile;
    QString imageStore;
  } cases[] = {
      {"no values", nullptr, nullptr, "/app/db/DICOMdb.mdb", "/app/RepImg/dcm"},
      {"with separator", "/host/data/", "/store/", "/host/data/DICOMdb.mdb", "/store/"},
      {"without separator", "/host/data", "/store", "/host/data/DICOMdb.mdb", "/store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PrivateRegistry registry(dir.path());
    Registry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.openKey(kHostSettingsKey, true));
    // Only non-null values are written, so the "no values" case leaves both names absent from the
    // key.
    if (c.databaseDir) reg.writeString("Database Dir", c.databaseDir);
    if (c.storageDir) reg.writeString("Storage Dir", c.storageDir);
    // With no values, both paths fall back under "/app/". Database Dir gets "DICOMdb.mdb"
    // appended, with a separator added when missing ("/host/data" gives "/host/data/DICOMdb.mdb"),
    // while Storage Dir is returned exactly as written.
    auto host = loadHostSettings("/app/");
    EXPECT_EQ(host.databaseFile, c.databaseFile);
    EXPECT_EQ(host.imageStore, c.imageStore);
  }
}

// The README's example of the host's Database Dir: its indented lines, taken as the machine hive
// named there, read back as the workstation reads them.
TEST(Settings, ReadmeExampleOfTheDatabaseDirIsReadAsWritten) {
  std::istringstream readme(platform::test::readBytes(VELMORA_SOURCE_DIR "/README.md"));
  const std::string indent = "    ";
  std::string example, line;
  bool inExample = false;
  // The example starts at the indented header line and runs through indented and blank lines until
  // the first non-blank line without the indent; the indent is stripped from each line.
  while (std::getline(readme, line)) {
    if (line == indent + "VELMORA REGISTRY 1") inExample = true;
    if (!inExample) continue;
    if (!line.empty() && !line.starts_with(indent)) break;
    example += (line.empty() ? line : line.substr(indent.size())) + "\n";
  }
  ASSERT_FALSE(example.empty()) << "README.md shows no machine hive";
  std::smatch value;
  // The Database Dir line must stand on its own line; its quoted value is captured for the final
  // comparison.
  ASSERT_TRUE(std::regex_search(example, value, std::regex("\n\"Database Dir\"=\"([^\"]+)\"\n")))
      << example;

  TempDir dir;
  PrivateRegistry registry(dir.path());
  // With the root override unset, hiveFile gives the path the README is required to name in
  // backquotes.
  ScopedEnv root("VELMORA_REGISTRY_ROOT", nullptr);
  const std::string hive = Registry::hiveFile(RegistryRoot::LocalMachine).string();
  EXPECT_NE(platform::test::readBytes(VELMORA_SOURCE_DIR "/README.md").find("`" + hive + "`"),
            std::string::npos)
      << "README.md does not name the machine hive " << hive;

  ScopedEnv hklm("VELMORA_REGISTRY_HKLM", dir.path().string());
  // The hive is then pointed at the temp dir and the README example is written as its whole
  // content.
  platform::test::writeBytes(Registry::hiveFile(RegistryRoot::LocalMachine), example);
  // Plain concatenation matches only if the README value already ends with a separator, since a
  // missing one would be added.
  EXPECT_EQ(loadHostSettings("/app/").databaseFile.toStdString(), value[1].str() + "DICOMdb.mdb");
}

}  // namespace
}  // namespace velmora::workstation::test
