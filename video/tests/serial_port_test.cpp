// The foot switch's serial port on a pseudo-terminal: whatever data arrives is read and dropped,
// so a chattering device cannot make the process grow.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/foot_switch.h"
#include "qt_test_app.h"
#include "video_test_support.h"
#include "widget/serial_modem_lines.h"

namespace velmora::video {
namespace {

using test::kMemoryFigures;
using test::kMiB;
using test::processMemory;

// The master side of a pseudo-terminal; its slave stands for the serial port.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
      slave_ = ::ptsname(master_);
  }
  ~PseudoTerminal() { closeMaster(); }
  // The device side goes away (a USB adapter pulled).
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  const std::string& slave() const { return slave_; }
  // Writes what the slave's reader takes of `bytes` now.
  size_t write(const std::vector<char>& bytes) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// Sends `total` bytes of noise while the event loop runs; the bytes the port took.
size_t sendNoise(PseudoTerminal& pty, size_t total) {
  std::vector<char> chunk(65536);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
  size_t sent = 0;
  for (int idle = 0; sent < total && idle < 2000;) {
    const size_t n = pty.write(chunk);
    sent += n;
    idle = n == 0 ? idle + 1 : 0;
    QCoreApplication::processEvents();
  }
  return sent;
}

TEST(SerialModemLinesTest, NoiseOnThePortIsDroppedAsItComes) {
  velmora::test::qtApp();
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
  SerialModemLines port;
  ASSERT_TRUE(port.open(pty.slave())) << pty.slave();
  constexpr size_t kNoise = size_t{32} << 20;
  sendNoise(pty, size_t{1} << 20);
  const int64_t before = processMemory("VmRSS");
  const size_t sent = sendNoise(pty, kNoise);
  const int64_t after = processMemory("VmRSS");
  std::printf("%zu bytes of noise: VmRSS %lld -> %lld kB\n", sent,
              static_cast<long long>(before / 1024), static_cast<long long>(after / 1024));
  EXPECT_GE(sent, kNoise) << "the port stopped taking data";
  if (kMemoryFigures) {
    EXPECT_LT(after - before, 4 * kMiB);
  }
  EXPECT_TRUE(port.isOpen());
  port.close();
}

double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A port whose other side went away is polled as the capture window polls its switch: the
// switch reports the error and closes the port, and the event loop does not spin meanwhile.
TEST(SerialModemLinesTest, APortWhoseOtherSideClosedIsLetGoWithoutBusyWaiting) {
  velmora::test::qtApp();
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
  SerialModemLines port;
  ASSERT_TRUE(port.open(pty.slave())) << pty.slave();
  sendNoise(pty, 4096);
  pty.closeMaster();
  FootSwitch foot;
  int errors = 0;
  const double before = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (foot.poll(port, wall.elapsed()) == FootEvent::PortError) ++errors;
  });
  poll.start(50);
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double used = cpuSeconds() - before;
  std::printf("CPU in 1 s after the other side closed: %.3f s\n", used);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(port.isOpen());
  EXPECT_LT(used, 0.5);
}

}  // namespace
}  // namespace velmora::video
