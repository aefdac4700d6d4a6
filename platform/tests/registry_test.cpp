/*
 * Tests Registry, which keeps registry-style keys and values in one hive file per root, placed by
 * environment variables. The fixture points VELMORA_REGISTRY_ROOT at a fresh temporary folder and
 * gives the per-root variables nullptr, so hives land in that folder. The tests cover paths
 * matched without regard to case that keep their first spelling, typed values round-tripping
 * through the file, relative opening and recursive deletion, and sharing between objects and
 * processes. They also check that failures leave the hive file byte for byte unchanged, and feed
 * random hive files that must either load or be refused as damaged.
 */
#include "core/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "temp_dir.h"

namespace velmora::platform {
namespace {

using test::readBytes;
using test::ScopedEnv;
using test::TempDir;
using test::writeBytes;

// The ScopedEnv members put the variables back when each test ends.
class RegistryTest : public testing::Test {
 protected:
  TempDir dir;
  ScopedEnv root{"VELMORA_REGISTRY_ROOT", dir.path().string()};
  ScopedEnv hkcu{"VELMORA_REGISTRY_HKCU", nullptr};
  ScopedEnv hklm{"VELMORA_REGISTRY_HKLM", nullptr};
  ScopedEnv hkcr{"VELMORA_REGISTRY_HKCR", nullptr};
};

TEST_F(RegistryTest, KeyPathsAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  Registry reg(RegistryRoot::LocalMachine);
  // A leading backslash makes the path absolute, and true lets openKey create the missing keys.
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Velmora Medical\\Velmora\\Settings", true));
  reg.writeString("Database Dir", "/data/db/");
  reg.closeKey();

  Registry other(RegistryRoot::LocalMachine);
  ASSERT_TRUE(other.openKey("\\software\\velmora medical\\velmora\\settings", false));
  // currentPath() has no leading backslash and uses the spelling the keys were created with.
  EXPECT_EQ(other.currentPath(), "SOFTWARE\\Velmora Medical\\Velmora\\Settings");
  EXPECT_EQ(other.readString("DATABASE DIR"), "/data/db/");
  // A write under a differently cased name updates the existing value and keeps its stored name,
  // so only one name is listed.
  other.writeString("database dir", "/other/");  // same value, keeps its stored name
  EXPECT_EQ(other.getValueNames(), std::vector<std::string>{"Database Dir"});
  EXPECT_TRUE(other.keyExists("\\software\\VELMORA MEDICAL"));
  // A trailing backslash and doubled backslashes still open the same key.
  EXPECT_TRUE(other.openKey("\\Software\\Velmora Medical\\Velmora\\settings\\", false));
  EXPECT_TRUE(other.openKey("\\\\software\\\\velmora medical\\velmora\\SETTINGS", false));
}

TEST_F(RegistryTest, TwoProcessesWritingOneHiveKeepEveryValue) {
  constexpr int kEach = 100;
  // Each writer opens its own Registry and writes 100 integers under its own prefix, so the check
  // below fails if either process's writes overwrite the other's.
  auto writeValues = [](const char* prefix) {
    Registry reg;
    if (!reg.openKey("\\Software\\Shared", true)) return false;
    for (int i = 0; i < kEach; ++i) reg.writeInteger(prefix + std::to_string(i), i);
    return true;
  };
  // fork() gives a real second process, so the two writers can share only the hive file, not
  // memory.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = false;
    // The child swallows every exception and leaves through _exit, so nothing reaches gtest in the
    // child and the test's teardown and exit handlers do not run a second time.
    try {
      ok = writeValues("child");
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  const bool parentOk = writeValues("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(parentOk);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Registry reg;
  ASSERT_TRUE(reg.openKey("\\Software\\Shared", false));
  // Exactly 200 names means every value from both writers survived.
  EXPECT_EQ(reg.getValueNames().size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(reg.readInteger("child" + std::to_string(i)), i);
    EXPECT_EQ(reg.readInteger("parent" + std::to_string(i)), i);
  }
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\software\\Velmora Medical\\Report", true));
    reg.writeInteger("EditFontSize", 12);
    reg.writeInteger("negative", -7);
    reg.writeString("纸张", "A4");
    // The value holds quotes, a backslash, a newline and a tab, which the file format must escape
    // and restore.
    reg.writeString("医院名称", "样例医院 \"quoted\" C:\\path\nline\ttab");
    reg.writeBool("UseVideoCap", true);
    reg.writeBool("NotShowWord", false);
    // An empty name addresses the key's default value.
    reg.writeString("", "default value");
  }
  Registry reg;
  ASSERT_TRUE(reg.openKeyReadOnly("\\software\\velmora medical\\report"));
  EXPECT_EQ(reg.readInteger("editfontsize"), 12);
  EXPECT_EQ(reg.readInteger("Negative"), -7);
  EXPECT_EQ(reg.readString("纸张"), "A4");
  EXPECT_EQ(reg.readString("医院名称"), "样例医院 \"quoted\" C:\\path\nline\ttab");
  EXPECT_TRUE(reg.readBool("UseVideoCap"));
  EXPECT_FALSE(reg.readBool("NotShowWord"));
  EXPECT_EQ(reg.readString(""), "default value");
  EXPECT_EQ(reg.getDataType("EditFontSize"), RegistryValueType::Integer);
  EXPECT_EQ(reg.getDataType("纸张"), RegistryValueType::String);
  EXPECT_EQ(reg.getDataType("missing"), RegistryValueType::None);
  // Missing string reads empty; missing or mistyped integers are errors, as are mistyped strings.
  EXPECT_EQ(reg.readString("missing"), "");
  EXPECT_THROW(reg.readInteger("missing"), RegistryError);
  EXPECT_THROW(reg.readInteger("纸张"), RegistryError);
  EXPECT_THROW(reg.readString("EditFontSize"), RegistryError);
  EXPECT_THROW(reg.writeString("x", "y"), RegistryError);  // opened read-only
  // A default Registry uses the current-user hive, whose file starts with a format header line.
  EXPECT_TRUE(readBytes(dir / "HKEY_CURRENT_USER.reg").starts_with("VELMORA REGISTRY 1\n"));

  // Brackets are ordinary characters of key names; control characters are refused.
  Registry odd;
  ASSERT_TRUE(odd.openKey("\\a[1]\\b]", true));
  odd.writeInteger("n", 1);
  ASSERT_TRUE(Registry().openKey("\\A[1]\\B]", false));
  EXPECT_FALSE(odd.openKey("\\line\nbreak", true));
}

TEST_F(RegistryTest, OpenWithoutCreateLeavesNothingBehind) {
  Registry reg(RegistryRoot::LocalMachine);
  // Opening without create must fail without making the parent keys or even the hive file, and a
  // read with no key open returns an empty string.
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Velmora Medical\\Velmora\\VelmoraStudyInterface", false));
  EXPECT_FALSE(reg.keyExists("\\SOFTWARE"));
  EXPECT_FALSE(std::filesystem::exists(Registry::hiveFile(RegistryRoot::LocalMachine)));
  EXPECT_EQ(reg.readString("path"), "");
}

TEST_F(RegistryTest, RelativePathsAndSubkeys) {
  Registry reg;
  // Report opens relative to the key that is open now.
  ASSERT_TRUE(reg.openKey("\\Software\\Velmora Medical", true));
  ASSERT_TRUE(reg.openKey("Report", true));
  EXPECT_EQ(reg.currentPath(), "Software\\Velmora Medical\\Report");
  reg.writeInteger("a", 1);
  ASSERT_TRUE(reg.openKey("\\Software\\Velmora Medical\\Velmora\\Settings", true));
  ASSERT_TRUE(reg.openKey("\\software\\velmora medical", false));
  // Only direct subkeys are listed, since Settings sits below Velmora.
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"Report", "Velmora"}));
  EXPECT_TRUE(reg.deleteKey("velmora"));  // relative to the open key, with all its subkeys
  EXPECT_FALSE(reg.keyExists("\\Software\\Velmora Medical\\Velmora\\Settings"));
  EXPECT_TRUE(reg.keyExists("\\Software\\Velmora Medical\\Report"));
  // Deleting the same key a second time reports false.
  EXPECT_FALSE(reg.deleteKey("velmora"));
  ASSERT_TRUE(reg.openKey("Report", false));
  EXPECT_TRUE(reg.deleteValue("A"));
  EXPECT_FALSE(reg.deleteValue("A"));
  EXPECT_FALSE(reg.valueExists("a"));
}

TEST_F(RegistryTest, ObjectsSeeEachOthersWrites) {
  Registry a, b;
  ASSERT_TRUE(a.openKey("\\k", true));
  // b opens the same key under a different case, and a's write is visible through it at once.
  ASSERT_TRUE(b.openKey("\\K", false));
  a.writeInteger("n", 5);
  EXPECT_EQ(b.readInteger("n"), 5);
  Registry c;
  ASSERT_TRUE(c.deleteKey("\\k"));
  EXPECT_THROW(a.writeInteger("n", 6), RegistryError);  // its key is gone
  EXPECT_FALSE(c.keyExists("\\k"));
}

TEST_F(RegistryTest, NoRightsFailsVisiblyAndChangesNothing) {
  // A hive folder below a regular file cannot be written, not even by root.
  writeBytes(dir / "file", "x");
  ScopedEnv noRights("VELMORA_REGISTRY_HKLM", (dir / "file" / "hklm").string());
  Registry reg(RegistryRoot::LocalMachine);
  // The hive folder cannot be made, so openKey with create fails, the write throws, and the
  // blocking file keeps its single byte.
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Velmora Medical\\Velmora\\VelmoraStudyInterface", true));
  EXPECT_THROW(reg.writeString("path", "/x.dll"), RegistryError);
  EXPECT_FALSE(reg.keyExists("\\SOFTWARE"));
  EXPECT_EQ(readBytes(dir / "file"), "x");
}

TEST_F(RegistryTest, ReadOnlyFolderKeepsTheHive) {
  // Root ignores folder permissions, so a write could not fail this way and the test is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Registry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Velmora Medical\\Velmora\\Settings", true));
  reg.writeString("Database Dir", "/db/");
  const auto hive = Registry::hiveFile(RegistryRoot::LocalMachine);
  const std::string before = readBytes(hive);
  // The folder keeps only read and search rights, so the failed write must leave the old hive
  // bytes in place.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_THROW(reg.writeString("Database Dir", "/other/"), RegistryError);
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Velmora Medical\\Velmora\\VelmoraStudyInterface", true));
  // Write rights come back before the check, so TempDir can still remove the folder.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(readBytes(hive), before);
}

TEST_F(RegistryTest, DamagedHiveIsAnErrorNotAnEmptyHive) {
  const auto hive = Registry::hiveFile(RegistryRoot::CurrentUser);
  // The header is valid but dword:zz is no number, so the hive must be refused rather than read as
  // empty and then overwritten.
  const std::string damaged = "VELMORA REGISTRY 1\n[k]\n\"v\"=dword:zz\n";
  writeBytes(hive, damaged);
  Registry reg;
  EXPECT_FALSE(reg.openKey("\\k", true));
  EXPECT_THROW(reg.writeString("v", "x"), RegistryError);
  EXPECT_EQ(readBytes(hive), damaged);
}

TEST_F(RegistryTest, HiveFoldersFollowTheEnvironment) {
  // A per-root variable overrides VELMORA_REGISTRY_ROOT for that root only.
  ScopedEnv own("VELMORA_REGISTRY_HKCR", (dir / "classes").string());
  EXPECT_EQ(Registry::hiveFile(RegistryRoot::ClassesRoot),
            dir / "classes" / "HKEY_CLASSES_ROOT.reg");
  EXPECT_EQ(Registry::hiveFile(RegistryRoot::CurrentUser), dir / "HKEY_CURRENT_USER.reg");
  Registry reg(RegistryRoot::ClassesRoot);
  ASSERT_TRUE(reg.openKey("\\CLSID", true));
  EXPECT_TRUE(std::filesystem::exists(dir / "classes" / "HKEY_CLASSES_ROOT.reg"));

  // Without the root variable, the current-user hive goes under XDG_CONFIG_HOME and the
  // local-machine hive goes to a fixed system folder.
  ScopedEnv noRoot("VELMORA_REGISTRY_ROOT", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(Registry::hiveFile(RegistryRoot::CurrentUser),
            dir / "cfg" / "velmora" / "registry" / "HKEY_CURRENT_USER.reg");
  EXPECT_EQ(Registry::hiveFile(RegistryRoot::LocalMachine),
            "/var/lib/velmora/registry/HKEY_LOCAL_MACHINE.reg");
}

}  // namespace
}  // namespace velmora::platform

namespace velmora::platform {
namespace {

// Random hive files are read or refused as damaged, never crash, and are never overwritten.
TEST_F(RegistryTest, RandomHiveFiles) {
  std::mt19937 random(1101);
  const char alphabet[] = "[]\"\\=@:dword0123456789abcdefn \n\r\tVELMORA REGISTRY 1";
  const auto hive = Registry::hiveFile(RegistryRoot::CurrentUser);
  for (int round = 0; round < 300; ++round) {
    // Odd rounds start with the header, so the reader gets past it and the random bytes test the
    // body.
    std::string bytes = round % 2 ? "VELMORA REGISTRY 1\n" : "";
    for (int i = random() % 120; i > 0; --i) bytes += alphabet[random() % (sizeof alphabet - 1)];
    SCOPED_TRACE(testing::PrintToString(bytes));
    writeBytes(hive, bytes);
    Registry reg;
    try {
      // Walking the top-level keys forces the hive to be read, and a RegistryError means it was
      // refused as damaged.
      for (const std::string& key : reg.getKeyNames()) reg.keyExists(key);
    } catch (const RegistryError&) {
      // A refused hive must also refuse writes and stay byte for byte as it was.
      EXPECT_FALSE(reg.openKey("\\velmora", true));
      EXPECT_EQ(readBytes(hive), bytes);
      continue;
    }
    ASSERT_TRUE(reg.openKey("\\velmora", true));
    // A value with a quote, a backslash and a newline must round-trip through whatever the random
    // bytes left in the hive.
    reg.writeString("v", "x\"\\\n");
    Registry again;
    ASSERT_TRUE(again.openKey("\\VELMORA", false));
    EXPECT_EQ(again.readString("V"), "x\"\\\n");
  }
}

}  // namespace
}  // namespace velmora::platform
