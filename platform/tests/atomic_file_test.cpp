// Crash-safe file replacement: whole buffers and streamed, gathered writes; names at the file
// system's limit; permissions of a replaced file; every failure leaves the old file and no
// temporary file behind; a killed save leaves nothing, and what older ones left is removed; a
// target the process may not write is refused; a target that is a link stays one; a new file
// appears under its own name only.

#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace velmora::platform {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

size_t filesIn(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Writes `data` one way or the other; false with the writer's error when it fails.
enum class Way { Whole, Streamed, Gathered };

bool writeWith(Way way, const std::filesystem::path& path, std::string_view data,
               std::string* error) {
  if (way == Way::Whole) {
    try {
      writeFileAtomically(path, data);
      return true;
    } catch (const std::system_error& e) {
      *error = e.what();
      return false;
    }
  }
  AtomicFileWriter file;
  bool ok = file.open(path);
  if (ok && way == Way::Streamed) {
    ok = file.write(bytesOf(data.substr(0, data.size() / 2))) &&
         file.write(bytesOf(data.substr(data.size() / 2)));
  } else if (ok) {
    std::vector<std::span<const uint8_t>> parts;
    for (size_t i = 0; i < data.size(); ++i) parts.push_back(bytesOf(data.substr(i, 1)));
    ok = file.write(parts);
  }
  ok = ok && file.commit();
  if (!ok) *error = file.error();
  return ok;
}

class AtomicFileTest : public ::testing::TestWithParam<Way> {};

TEST_P(AtomicFileTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempDir dir;
  // A name at the file system's limit still leaves room for the temporary file's name.
  for (const std::string& name : {std::string("out.dat"), std::string(251, 'n') + ".dat"}) {
    SCOPED_TRACE(name.size());
    const auto path = dir / name;
    std::string error;
    ASSERT_TRUE(writeWith(GetParam(), path, "new", &error)) << error;
    EXPECT_EQ(readBytes(path), "new");
    writeBytes(path, "old");
    ASSERT_TRUE(writeWith(GetParam(), path, "newer", &error)) << error;
    EXPECT_EQ(readBytes(path), "newer");
    EXPECT_EQ(filesIn(dir), 1u);
    std::filesystem::remove(path);
  }
}

// The names that appear in `dir` while `save` runs, in order: created (+) or renamed into (>).
std::vector<std::string> namesAppearing(const TempDir& dir, const std::function<void()>& save) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(::inotify_add_watch(fd, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  save();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      names.push_back(((event->mask & IN_CREATE) ? "+" : ">") + std::string(event->name));
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return names;
}

// A folder watcher sees a new file appear once, whole, under its own name: no temporary name.
TEST_P(AtomicFileTest, ANewFileAppearsUnderItsNameOnly) {
  TempDir dir;
  const auto path = dir / "incoming.dcm";
  std::string error;
  EXPECT_EQ(namesAppearing(dir, [&] { ASSERT_TRUE(writeWith(GetParam(), path, "new", &error)); }),
            std::vector<std::string>{"+incoming.dcm"})
      << error;
  EXPECT_EQ(readBytes(path), "new");
}

TEST_P(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const auto path = dir / "settings.ini";
  writeBytes(path, "old");
  ::chmod(path.c_str(), 0640);
  std::string error;
  ASSERT_TRUE(writeWith(GetParam(), path, "new", &error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  writeBytes(dir / "plain", "x");
  std::filesystem::create_directory(dir / "folder");
  writeBytes(dir / "folder" / "inside", "kept");
  struct Case {
    const char* name;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"missing folder", dir / "missing" / "out.dat"},
      {"folder is a file", dir / "plain" / "out.dat"},  // fails even as root
      {"target is a folder", dir / "folder"},           // the rename fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(writeWith(GetParam(), c.target, "new", &error));
    EXPECT_NE(error.find(c.target.string()), std::string::npos) << error;
    EXPECT_EQ(filesIn(dir), 2u);
    EXPECT_EQ(readBytes(dir / "plain"), "x");
    EXPECT_EQ(readBytes(dir / "folder" / "inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  }
}

std::string wayName(const ::testing::TestParamInfo<Way>& info) {
  const char* names[] = {"Whole", "Streamed", "Gathered"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, AtomicFileTest,
                         ::testing::Values(Way::Whole, Way::Streamed, Way::Gathered), wayName);

TEST(AtomicFile, GatheredWritesKeepTheOrderBeyondOneSystemCall) {
  TempDir dir;
  // More parts than one writev takes, empty parts among them.
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + ",");
    expected += texts.back();
  }
  std::vector<std::span<const uint8_t>> parts;
  for (const std::string& t : texts) parts.push_back(bytesOf(t));
  AtomicFileWriter file;
  ASSERT_TRUE(file.open(dir / "out.dat")) << file.error();
  ASSERT_TRUE(file.write(parts)) << file.error();
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(readBytes(dir / "out.dat"), expected);
}

TEST(AtomicFile, AWriterDroppedWithoutCommitLeavesTheOldFile) {
  TempDir dir;
  writeBytes(dir / "out.dat", "old");
  {
    AtomicFileWriter file;
    ASSERT_TRUE(file.open(dir / "out.dat"));
    ASSERT_TRUE(file.write(bytesOf("half")));
  }
  EXPECT_EQ(readBytes(dir / "out.dat"), "old");
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  writeBytes(dir / "out.dat", "old");
  // A file size limit makes the write itself fail (EFBIG) part way.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(10000, 'b');
  std::string streamedError;
  bool streamed = true;
  {
    AtomicFileWriter file;
    streamed = file.open(dir / "out.dat") && file.write(bytesOf(big)) && file.commit();
    streamedError = file.error();
    EXPECT_EQ(file.errorCode(), std::errc::file_too_large);
  }
  bool whole = true;
  try {
    writeFileAtomically(dir / "out.dat", big);
  } catch (const std::system_error& e) {
    whole = false;
    EXPECT_EQ(e.code(), std::errc::file_too_large);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(streamed);
  EXPECT_NE(streamedError.find("cannot write"), std::string::npos) << streamedError;
  EXPECT_FALSE(whole);
  EXPECT_EQ(readBytes(dir / "out.dat"), "old");
  EXPECT_EQ(filesIn(dir), 1u);
}

// A file staged under a name of the caller's own stays there, flushed, until the caller puts it
// in place; a name that is taken is refused and its file left alone.
TEST(AtomicFileWriter, StagesUnderAChosenNameAndCommitsLater) {
  TempDir dir;
  writeBytes(dir / "rpt1.bmp", "old");
  writeBytes(dir / ".taken", "someone else's");
  const std::string bytes = "new picture";
  const std::span<const uint8_t> data = bytesOf(bytes);
  {
    AtomicFileWriter file;
    EXPECT_FALSE(file.open(dir / "rpt1.bmp", ".taken"));
    EXPECT_EQ(readBytes(dir / ".taken"), "someone else's");
    ASSERT_TRUE(file.open(dir / "rpt1.bmp", ".rpt1.save.saving"));
    ASSERT_TRUE(file.write(data));
    ASSERT_TRUE(file.stage());
  }
  EXPECT_EQ(readBytes(dir / ".rpt1.save.saving"), bytes);
  EXPECT_EQ(readBytes(dir / "rpt1.bmp"), "old");
  EXPECT_TRUE(syncFolder(dir.path()));
  ASSERT_TRUE(commitStaged(dir / ".rpt1.save.saving", dir / "rpt1.bmp"));
  EXPECT_EQ(readBytes(dir / "rpt1.bmp"), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir / ".rpt1.save.saving"));
  {
    // Dropped before stage(): the staged file goes.
    AtomicFileWriter file;
    ASSERT_TRUE(file.open(dir / "rpt1.bmp", ".rpt1.other.saving"));
    ASSERT_TRUE(file.write(data));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ".rpt1.other.saving"));
}

// Forks a save of `target` that is killed (SIGKILL) after writing half of it; answers the pid.
// This machine's name as temporary names carry it.
std::string hostTag() {
  char name[256] = {};
  EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
  std::string out = name;
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  return out;
}

pid_t killedSave(const std::filesystem::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    AtomicFileWriter file;
    if (file.open(target)) (void)file.write(bytesOf("half"));
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  return child;
}

TEST(AtomicFile, AKilledSaveLeavesNoFileAndStaleOnesOfDeadProcessesGo) {
  TempDir dir;
  const auto target = dir / "config.xml";
  writeBytes(target, "old");
  const pid_t dead = killedSave(target);
  EXPECT_EQ(filesIn(dir), 1u);
  EXPECT_EQ(readBytes(target), "old");

  // What a save killed between naming its file and the rename would leave, by a dead process
  // of this machine and a live one; one of another machine on a shared folder, whose process
  // ids mean nothing here; one of an older version that names no machine; and names that only
  // look alike.
  const std::string host = ".config.xml." + hostTag() + ".";
  const std::string deadName = host + std::to_string(dead) + ".7";
  const std::string liveName = host + std::to_string(::getppid()) + ".1";
  const std::string kept[] = {liveName,
                              ".config.xml.other-machine." + std::to_string(dead) + ".7",
                              ".config.xml." + std::to_string(dead) + ".7",
                              host + "abc.1",
                              host + std::to_string(dead),
                              ".other.xml." + hostTag() + "." + std::to_string(dead) + ".2"};
  writeBytes(dir / deadName, "stale");
  for (const std::string& name : kept) writeBytes(dir / name, "keep");
  std::string error;
  ASSERT_TRUE(writeWith(Way::Streamed, target, "new", &error)) << error;
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / deadName));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_EQ(filesIn(dir), 1u + std::size(kept));
}

// A name taken by someone else between open() and commit(): a file there is replaced whole, a
// folder there is refused with a reason; nothing is left beside either.
TEST(AtomicFile, ANameTakenBeforeTheCommit) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    TempDir dir;
    const auto target = dir / "incoming.dcm";
    AtomicFileWriter file;
    ASSERT_TRUE(file.open(target));
    ASSERT_TRUE(file.write(bytesOf("ours")));
    if (folder)
      std::filesystem::create_directory(target);
    else
      writeBytes(target, "theirs");
    EXPECT_EQ(file.commit(), !folder) << file.error();
    if (folder)
      EXPECT_EQ(file.error(), "cannot replace " + target.string() + ": Is a directory");
    else
      EXPECT_EQ(readBytes(target), "ours");
    EXPECT_EQ(filesIn(dir), 1u);
  }
}

// Processes saving one new file at once all succeed; one whole file is left, and nothing else.
TEST(AtomicFile, SavesOfOneNewFileAtOnceLeaveOneWholeFile) {
  TempDir dir;
  const auto target = dir / "incoming.dcm";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(go[1]);
      char c;
      (void)::read(go[0], &c, 1);  // all start together
      const std::string data(size_t{1} << 16, char('a' + i));
      std::string error;
      ::_exit(writeWith(Way::Streamed, target, data, &error) ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string saved = readBytes(target);
  ASSERT_EQ(saved.size(), size_t{1} << 16);
  EXPECT_EQ(saved, std::string(saved.size(), saved[0]));
  EXPECT_EQ(filesIn(dir), 1u);
}

// A target reached through a link (a shared settings file, say) is saved where the link leads;
// the link stays.
TEST_P(AtomicFileTest, ATargetThatIsALinkStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  const auto real = dir / "shared" / "config.xml";
  writeBytes(real, "old");
  std::filesystem::create_directory(dir / "app");
  const auto link = dir / "app" / "config.xml";
  std::filesystem::create_symlink("../shared/config.xml", link);
  std::string error;
  ASSERT_TRUE(writeWith(GetParam(), link, "new", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readBytes(real), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "app"), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shared"), {}), 1);
}

TEST(AtomicFile, ATargetThatMayNotBeWrittenIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // of the target; 0 keeps this process's
  };
  const Case cases[] = {
      {"read-only", 0444, 0},
      {"another user's", 0644, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && ::geteuid() != 0) {
      GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempDir dir;
    const auto target = dir / "config.xml";
    writeBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
    }
    for (Way way : {Way::Whole, Way::Streamed}) {
      std::string error;
      EXPECT_FALSE(writeWith(way, target, "new", &error));
      EXPECT_EQ(error, "cannot write " + target.string() + ": Permission denied");
      EXPECT_EQ(readBytes(target), "old");
      EXPECT_EQ(filesIn(dir), 1u);
    }
  }
}

// A file another user owns that an access control list lets this user write is replaced: the
// system is asked, not the mode bits.
TEST(AtomicFile, ATargetWritableThroughAnAclIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kUser = 65534;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const auto target = dir / "config.xml";
  writeBytes(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  // user::rw- user:65534:rw- group::r-- mask::rw- other::r--
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, ~0u}, {0x02, 6, kUser}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  std::string acl("\x02\0\0\0", 4);
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    const bool wrote = ::setgid(kUser) == 0 && ::setuid(kUser) == 0 &&
                       writeWith(Way::Streamed, target, "new", &error);
    if (!wrote) std::fprintf(stderr, "%s\n", error.c_str());
    ::_exit(wrote ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(filesIn(dir), 1u);
}

}  // namespace
}  // namespace velmora::platform
