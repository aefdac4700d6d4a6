/*
 * Tests the capture window (TVideoCapForm) and the crop window (TTmxForm) as the libraries open
 * them, with fakes in place of the camera, beeper and serial port. Each test starts from a
 * temporary program folder holding config.xml and a "case" image folder. KelvLibrary is given an
 * environment factory, and each window gets fresh fakes from it; the fixture keeps raw pointers to
 * those fakes so tests can steer them and inspect them. Message boxes go to a
 * RecordingMessageSink, and posted window messages reach NotifyWindow. recordUntilItFails drives
 * the real GstGrabber on a test source, and each of its runs happens in a death-test child
 * process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>

#include "core/image_files.h"
#include "core/still_files.h"
#include "core/system_params.h"
#include "core/tsan_annotations.h"
#include "exports/kelv_exports.h"
#include "exports/trimora_exports.h"
#include "fake_grabber.h"
#include "qt/winmsg.h"
#include "qt_test_app.h"
#include "recording_check.h"
#include "testing/recording_message_sink.h"
#include "widget/kelv_library.h"
#include "widget/tmx_form.h"
#include "widget/trimora_library.h"
#include "widget/video_cap_form.h"

namespace velmora::video {
namespace {

using test::FakeGrabber;
using test::kMemoryFigures;
using test::kMiB;
using test::processMemory;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Creates the shared Qt application on first use, so a widget can be built in any test. It returns
// the qApp instance that this creates.
QApplication& app() {
  velmora::test::qtApp();
  return *qApp;
}

// One posted window message as NotifyWindow received it, with its two parameters unchanged.
struct Received {
  uint32_t message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
};

// Stands in for the host's window. Its handle is given to init as the notify target, and every
// WindowMessageEvent it gets is recorded in arrival order, not acted on.
class NotifyWindow : public QObject {
 public:
  std::vector<Received> received;

 protected:
  // Other event types go on to QObject so that ordinary Qt events still work. Returning true marks
  // the window message as handled.
  bool event(QEvent* e) override {
    if (e->type() != platform::WindowMessageEvent::eventType()) return QObject::event(e);
    auto* m = static_cast<platform::WindowMessageEvent*>(e);
    received.push_back({m->message(), m->wParam(), m->lParam()});
    return true;
  }
};

// qWait runs the event loop for ms milliseconds. The extra processEvents delivers whatever was
// posted at the very end, so even with 0 an event queued by the call under test is handled.
void processEvents(int ms = 0) {
  QTest::qWait(ms);
  QCoreApplication::processEvents();
}

// Beeps recorded with what the image folder held and whether the preview ran at that moment.
class StillCheckingBeeper : public RecordingBeeper {
 public:
  // makeEnv creates the grabber together with this beeper, so the grabber pointer is valid for as
  // long as the beeper is used.
  StillCheckingBeeper(std::string folder, const FakeGrabber* grabber)
      : folder_(std::move(folder)), grabber_(grabber) {}
  std::vector<size_t> stillsAtBeep;
  std::vector<bool> previewAtBeep;
  // The .jpg count and the preview state are taken before the tone is forwarded and recorded. A
  // test can then require that each still is already on disk when its beep sounds: two stills give
  // stillsAtBeep {1, 2}.
  void beep(int frequencyHz, int durationMs) override {
    stillsAtBeep.push_back(ListFiles(folder_, "*.jpg", "", false).size());
    previewAtBeep.push_back(grabber_->previewing());
    RecordingBeeper::beep(frequencyHz, durationMs);
  }

 private:
  std::string folder_;
  const FakeGrabber* grabber_;
};

// This thread obeys file permissions while it lives, root too: the capabilities that bypass them
// are lowered in its effective set (they are per thread) and raised again at the end.
class ScopedPermissionChecks {
 public:
  // Reads the thread's capabilities into saved_. If capget fails, nothing is lowered and the
  // destructor restores nothing.
  ScopedPermissionChecks() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // The capability bits span two 32-bit words: cap / 32 picks the word and cap % 32 picks the
    // bit. Only the effective set is changed, so the permitted set still allows raising them
    // again.
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    // The destructor restores only when capset succeeded. Whether checks really apply is tested
    // separately by canCreateFileIn.
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~ScopedPermissionChecks() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
  ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

 private:
  // Version 3 of the interface uses two data structs, which is why saved_ has two entries. Pid 0
  // means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// Tells whether permissions are actually enforced here, whatever the capability calls reported. It
// creates a probe file and removes it again, so the folder is left as it was.
bool canCreateFileIn(const std::string& folder) {
  std::string probe = folder + "/probe";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// The default configuration. Its rectangle is CropRect{50, 100, 640, 480} in the order top, left,
// width, height, and that is the rectangle the tests expect a new window to use.
const char* kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <ImageCut top=\"50\" left=\"100\" "
    "width=\"640\" height=\"480\"/>\n</config>\n";

class CaptureWindowTest : public testing::Test {
 protected:
  // The sink guard is set up first so that any message box shown during setup is captured.
  // config.xml is written before init reads the folder. base ends in "/" because the expected
  // error texts are base + "config.xml".
  void SetUp() override {
    app();
    sinkGuard = std::make_unique<platform::ScopedMessageSink>(sink);
    base = dir.str() + "/";
    images = dir / "case";
    std::filesystem::create_directory(images);
    writeBytes(dir / "config.xml", kConfig);
    kelv.init(base, platform::kNoWindow, platform::windowHandle(&notify));
    kelv.setCapImgPath(images);
    // Every window the library opens gets its environment from makeEnv, which also repoints
    // grabber, beeper and port at the new fakes.
    kelv.setEnvironmentFactory([this] { return makeEnv(); });
  }

  // The raw pointers refer to objects owned by the returned environment. The fake port reports
  // only "ttyFOOT" as available, while the port list also names "ttyS0".
  std::unique_ptr<CaptureEnvironment> makeEnv() {
    auto env = std::make_unique<CaptureEnvironment>();
    auto g = std::make_unique<FakeGrabber>();
    grabber = g.get();
    env->grabber = std::move(g);
    auto b = std::make_unique<StillCheckingBeeper>(images, grabber);
    beeper = b.get();
    env->beeper = std::move(b);
    auto lines = std::make_unique<FakeModemLines>();
    lines->available = {"ttyFOOT"};
    port = lines.get();
    env->footPort = std::move(lines);
    env->listPorts = [] { return std::vector<std::string>{"ttyFOOT", "ttyS0"}; };
    env->programFolder = dir.str();
    return env;
  }

  // A window made and shown as the export does, without the modal loop.
  std::unique_ptr<TVideoCapForm> openForm() {
    // The form is given *env, so the environment is kept in the fixture rather than on the stack.
    // This also lets recordUntilItFails reset it after the form.
    env = makeEnv();
    auto form = std::make_unique<TVideoCapForm>(kelv.state(), *env, trimora);
    form->FormShow();
    form->show();
    return form;
  }

  // Records on the test source until it fails `how`; what went wrong, or "". The failure is
  // reported with its reason and the file it kept, which a peer reads; the window answers all
  // along, the list shows the recording, the preview keeps delivering frames and a still works.
  //   "full disk": the case folder is a 2 MB tmpfs (or, where none can be mounted, as below);
  //   "file-size limit": 2 MB (ulimit -f), SIGXFSZ at its default action, which would end us;
  //   "source error": the source fails after 50 frames, as a camera unplugged;
  //   "stalled disk at Stop": the file takes 5 frames a second, so Stop cannot end it in time.
  std::string recordUntilItFails(const std::string& how) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // 2 << 20 = 2,097,152 bytes (2 MiB). It is used both as the tmpfs size and as the file-size
    // limit.
    constexpr rlim_t kRoom = 2 << 20;
    // kept is the phrase that must come right before the file path in the report. The source-error
    // case replaces it, because that recording ends properly.
    std::string reason, kept = "; what was recorded is kept, unfinished, in ";
    if (how == "full disk") {
      // Mounted in a mount namespace of this process's own: it goes away with the process.
      std::string options = "size=" + std::to_string(kRoom);
      // A mount needs its own namespace. Making "/" recursively private keeps the tmpfs from
      // showing in the parent namespace. Without the privilege for any of these three steps, the
      // test falls back to the file-size limit.
      if (::unshare(CLONE_NEWNS) == 0 &&
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          ::mount("velmora-test", images.c_str(), "tmpfs", 0, options.c_str()) == 0)
        reason = "No space left";
      else
        std::fprintf(stderr, "no tmpfs (%s): a file-size limit instead\n", std::strerror(errno));
    }
    // Also covers a "full disk" run whose mount failed: in that case reason is still empty.
    if (how == "file-size limit" || (how == "full disk" && reason.empty())) {
      // Resets SIGXFSZ to its default action, which ends the process. If a write past the limit
      // ended the child, EXPECT_EXIT would see a signal instead of exit code 0, and the case would
      // fail.
      std::signal(SIGXFSZ, SIG_DFL);
      // The soft limit is kRoom and the hard limit stays unlimited.
      rlimit limit{kRoom, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot set the file-size limit";
      reason = "File too large";
    }
    // This uses the real GstGrabber rather than the fake, and builds its environment directly
    // instead of through makeEnv. The fixture's grabber, beeper and port pointers are therefore
    // not used here.
    env = std::make_unique<CaptureEnvironment>();
    auto owned = std::make_unique<GstGrabber>();
    GstGrabber* gst = owned.get();
    gst->setDevices({testSourceDevice()});
    if (how == "source error") {
      // GStreamer's identity element posts an error after 50 buffers. The reason checked for is
      // the text that error carries.
      gst->setRecordingElements("identity error-after=50", "filesink name=file");
      reason = "Failed after iterations as requested";
      kept = "; the recording up to the failure is kept in ";
    } else if (how == "stalled disk at Stop") {
      // sleep-time is in microseconds: 200000 µs is 0.2 s per buffer, so the file receives 5
      // frames a second and a backlog builds up.
      gst->setRecordingElements("", "identity sleep-time=200000 ! filesink name=file");
      reason = "the file did not end within 5 s";
    }
    env->grabber = std::move(owned);
    auto b = std::make_unique<RecordingBeeper>();
    RecordingBeeper* tones = b.get();
    env->beeper = std::move(b);
    env->programFolder = dir.str();
    auto form = std::make_unique<TVideoCapForm>(kelv.state(), *env, trimora);
    form->FormShow();
    form->show();
    std::ostringstream faults;
    // The window's event loop: the longest time it went without running a 20 ms timer.
    QTimer ticker;
    // A 20 ms timer measures responsiveness. The longest gap between its ticks is how long the
    // window's event loop was blocked.
    Clock::time_point lastTick = Clock::now();
    Clock::duration longestGap{};
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, Clock::now() - lastTick);
      lastTick = Clock::now();
    });
    ticker.start(20);
    // Waits up to 5000 ms for a first frame before recording, so a slow source start is not
    // counted against the recording.
    if (!gst->currentFrame(5000)) return "no frames from the test source";
    form->BT_StartRecordClick();
    std::string file = gst->recordingFile();
    if (file.empty()) return "the recording did not start: " + gst->lastError();
    // Records for 2 s so the stalled file falls behind. The gap measure is then reset so that only
    // time after Stop counts, and Stop itself must return within 300 ms.
    if (how == "stalled disk at Stop") {
      processEvents(2000);
      lastTick = Clock::now(), longestGap = {};
      const Clock::time_point pressed = Clock::now();
      form->BT_StopRecordClick();
      if (Clock::now() - pressed > milliseconds(300) && !platform::kThreadSanitizer)
        faults << "Stop waited for the file\n";
    }
    uintmax_t size = 0;
    Clock::time_point grew = Clock::now(), reported{};
    // Polls the file size about every 10 ms for up to 30 s. grew holds the last moment the size
    // changed, and the loop ends at the first reported message.
    for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(30);) {
      std::error_code ec;
      uintmax_t now = std::filesystem::file_size(file, ec);
      // On an error (for example, the file does not exist yet) the last known size is kept.
      if (!ec && now != size) size = now, grew = Clock::now();
      if (!sink.messages().empty()) {
        reported = Clock::now();
        break;
      }
      processEvents(10);
    }
    if (sink.messages().empty())
      return "no report in 30 s; the file stayed at " + std::to_string(size);
    // Gives the window 100 ms to finish what follows the report, before its state is checked.
    processEvents(100);
    // Timings mean nothing under ThreadSanitizer's slowdown.
    if (!platform::kThreadSanitizer) {
      // The time from the file's last growth to the report. For example, growth stopping at 4.2 s
      // and a report at 5.5 s gives 1300 ms, which is a fault. A stalled file may grow until it is
      // abandoned, so that case is exempt.
      auto late = std::chrono::duration_cast<milliseconds>(reported - grew).count();
      if (how != "stalled disk at Stop" && late > 1000)
        faults << "reported " << late << " ms after the file stopped growing\n";
      auto gap = std::chrono::duration_cast<milliseconds>(longestGap).count();
      if (gap > 1000) faults << "the window did not answer for " << gap << " ms\n";
    }
    // The first message must start with "recording failed: " and must contain both the reason and
    // kept + file. The rfind(…, 0) == 0 form is a prefix test.
    const std::string& text = sink.messages()[0].text;
    if (text.rfind("recording failed: ", 0) != 0 || text.find(reason) == std::string::npos ||
        text.find(kept + file) == std::string::npos)
      faults << "the report does not say why or what became of the file: " << text << "\n";
    std::string peer;
    // A peer check runs only where gst-discoverer-1.0 is installed. Writing !(seconds > 0) also
    // fails a NaN result.
    if (!std::filesystem::exists(file))
      faults << "the recording is gone\n";
    else if (velmora::test::haveTool("gst-discoverer-1.0") &&
             !(test::discoveredSeconds(file, &peer) > 0))
      faults << "a peer reads no video in the kept file: " << peer << "\n";
    // Exactly one .avi file in the folder and one row in the list: the kept file is shown once.
    if (ListFiles(images, "*.avi", "", false).size() != 1 ||
        form->RecordLst->topLevelItemCount() != 1)
      faults << "the kept recording is not listed\n";
    if (!form->BT_StartRecord->isEnabled() || form->BT_StopRecord->isEnabled())
      faults << "the record buttons did not return\n";
    // Waits up to 5 s for the preview to come back, then up to 5 s more for at least five new
    // frames.
    for (int i = 0; i < 500 && !gst->previewing(); ++i) processEvents(10);
    uint64_t frames = gst->frameCount();
    for (int i = 0; i < 500 && gst->frameCount() < frames + 5; ++i) processEvents(10);
    if (gst->frameCount() < frames + 5)
      faults << "the preview stands still: " << frames << " then " << gst->frameCount() << "\n";
    size_t before = tones->tones.size();
    takeStill(*form);
    // On a tmpfs that really is full, the still cannot be written, so a second message giving the
    // reason is expected instead of a thumbnail. Otherwise the still must add one thumbnail, one
    // .jpg and one tone, and no further message.
    if (how == "full disk" && reason == "No space left") {
      // The kept recording fills the disk: the still says so.
      if (sink.messages().size() != 2 || sink.messages()[1].text.find(reason) == std::string::npos)
        faults << "a still on the full disk does not say why\n";
    } else {
      if (form->thumbnailCount() != 1 || ListFiles(images, "*.jpg", "", false).size() != 1 ||
          tones->tones.size() != before + 1)
        faults << "no still after the failure\n";
      if (sink.messages().size() != 1) faults << sink.messages().size() << " reports\n";
    }
    // The form is closed and destroyed before the environment it was given. MNT_DETACH unmounts
    // the tmpfs even if something still has it open.
    form->close();
    form.reset();
    env.reset();
    if (how == "full disk") ::umount2(images.c_str(), MNT_DETACH);
    return faults.str();
  }

  // Waits up to 100 × 20 ms = 2 s for the thumbnail count to change. It returns either way, so
  // callers check the count themselves.
  void takeStill(TVideoCapForm& form) {
    int before = form.thumbnailCount();
    form.BT_CapClick();
    for (int i = 0; i < 100 && form.thumbnailCount() == before; ++i) processEvents(20);
  }

  // dir is the program folder and images is its "case" subfolder. Members are built in declaration
  // order, so trimora exists before kelv is constructed from it, and notify exists before SetUp
  // passes its handle.
  TempDir dir;
  std::string base, images;
  platform::RecordingMessageSink sink;
  std::unique_ptr<platform::ScopedMessageSink> sinkGuard;
  NotifyWindow notify;
  TrimoraLibrary trimora;
  KelvLibrary kelv{trimora};
  std::unique_ptr<CaptureEnvironment> env;
  // Repointed by each makeEnv call. These pointers are valid only while env holds the objects they
  // point to.
  FakeGrabber* grabber = nullptr;
  StillCheckingBeeper* beeper = nullptr;
  FakeModemLines* port = nullptr;
};

// The window starts with the rectangle from kConfig. The second thumbnail panel sits 139 px to the
// right of the first.
TEST_F(CaptureWindowTest, TwoStillsAreCutNamedAndShown) {
  auto form = openForm();
  EXPECT_EQ(form->cropRect(), (CropRect{50, 100, 640, 480}));
  takeStill(*form);
  takeStill(*form);
  ASSERT_EQ(form->thumbnailCount(), 2);
  EXPECT_EQ(form->thumbnail(0)->x(), 2);
  EXPECT_EQ(form->thumbnail(1)->x(), 141);
  EXPECT_EQ(form->thumbnail(0)->caption(), QStringLiteral("第 1 幅"));
  EXPECT_EQ(form->thumbnail(1)->caption(), QStringLiteral("第 2 幅"));
  std::vector<std::string> names = ListFiles(images, "*.jpg", "", false);
  ASSERT_EQ(names.size(), 2u);
  // The expected picture is temp.bmp in the program folder, cropped by the form's own rectangle.
  Frame temp = readBmpFile(dir / "temp.bmp");
  Frame expected = cropFrame(temp, form->cropRect());
  for (const std::string& name : names) {
    // Names are "C" followed by 15 digits, so two stills taken quickly still get different names.
    EXPECT_TRUE(std::regex_match(name, std::regex("C[0-9]{15}\\.jpg"))) << name;
    std::string bytes = readBytes(images + "/" + name);
    Frame still = decodeJpeg(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(still.width, 640);
    ASSERT_EQ(still.height, 480);
    // Top-left pixel is frame pixel (100, 50): its first two bytes are 100 and 50 before coding.
    EXPECT_NEAR(still.pixel(0, 0)[0], 100, 6);
    EXPECT_NEAR(still.pixel(0, 0)[1], 50, 6);
    // The mean absolute difference per RGB byte over the whole still must stay under 4.0.
    double total = 0;
    for (size_t i = 0; i < still.rgb.size(); ++i)
      total += std::abs(int(still.rgb[i]) - int(expected.rgb[i]));
    EXPECT_LT(total / still.rgb.size(), 4.0);
  }
  EXPECT_EQ(beeper->tones, (std::vector<RecordingBeeper::Tone>{{800, 200}, {800, 200}}));
  EXPECT_EQ(beeper->stillsAtBeep, (std::vector<size_t>{1, 2}))
      << "each beep once its still is on disk";
  EXPECT_TRUE(sink.messages().empty());
}

// A stored rectangle larger than the frame keeps the frame (no gigabyte still); one wholly
// outside it is refused in words and adds nothing.
TEST_F(CaptureWindowTest, CropRectanglesBeyondTheFrame) {
  // width and height are the expected size of the still, or 0 when the rectangle should be
  // refused.
  struct Case {
    const char* imageCut;
    int width, height;  // 0: refused
  };
  // The cases: 20000 × 20000 is kept to the whole 768 × 576 frame. Top 500 and left 700 with
  // INT_MAX sizes gives 768 − 700 = 68 by 576 − 500 = 76, with no overflow from left + width. A
  // left of 5000 lies past the frame and is refused.
  const Case cases[] = {
      {"top=\"0\" left=\"0\" width=\"20000\" height=\"20000\"", 768, 576},
      {"top=\"500\" left=\"700\" width=\"2147483647\" height=\"2147483647\"", 68, 76},
      {"top=\"0\" left=\"5000\" width=\"640\" height=\"480\"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageCut);
    // A fresh folder, an empty sink and a new config.xml for each case, written before openForm
    // reads them.
    std::filesystem::remove_all(images);
    std::filesystem::create_directory(images);
    sink.clear();
    writeBytes(dir / "config.xml", std::string("<config><ImageCut ") + c.imageCut + "/></config>");
    auto form = openForm();
    form->BT_CapClick();
    // Waits for the still to finish instead of for a thumbnail, since a refused rectangle adds no
    // thumbnail.
    for (int i = 0; i < 100 && form->stillInProgress(); ++i) processEvents(20);
    std::vector<std::string> names = ListFiles(images, "*.jpg", "", false);
    if (c.width == 0) {
      EXPECT_TRUE(names.empty());
      EXPECT_EQ(form->thumbnailCount(), 0);
      ASSERT_EQ(sink.messages().size(), 1u);
      EXPECT_EQ(sink.messages()[0].text,
                "the crop rectangle (left 5000, top 0, width 640, height 480) lies outside the "
                "768 x 576 frame");
      continue;
    }
    ASSERT_EQ(names.size(), 1u);
    std::string bytes = readBytes(images + "/" + names[0]);
    Frame still = decodeJpeg(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(still.width, c.width);
    EXPECT_EQ(still.height, c.height);
    EXPECT_TRUE(sink.messages().empty());
  }
}

// A close during a still's wait, or after it, keeps the still; the close message follows it.
TEST_F(CaptureWindowTest, StillThenCloseKeepsTheStill) {
  // Closing after 50, 300 or 700 ms falls during the still's wait or after it. In each case one
  // file and one beep are expected, the beep sounds while the preview still runs, and the closed
  // window shows no thumbnail.
  for (int closeAfterMs : {50, 300, 700}) {
    for (const std::string& name : ListFiles(images, "*.jpg", "", false))
      std::filesystem::remove(images + "/" + name);
    notify.received.clear();
    auto form = openForm();
    form->BT_CapClick();
    processEvents(closeAfterMs);
    form->close();
    EXPECT_EQ(ListFiles(images, "*.jpg", "", false).size(), 1u) << closeAfterMs;
    EXPECT_EQ(beeper->tones, (std::vector<RecordingBeeper::Tone>{{800, 200}})) << closeAfterMs;
    EXPECT_EQ(beeper->previewAtBeep, std::vector<bool>{true})
        << "saved before the preview stopped: " << closeAfterMs;
    EXPECT_EQ(form->thumbnailCount(), 0) << closeAfterMs;
    form.reset();
    // 600 ms lets the posted close message reach notify after the form is destroyed.
    processEvents(600);
    ASSERT_EQ(notify.received.size(), 1u) << closeAfterMs;
    // The same message id that the close test checks with its parameters.
    EXPECT_EQ(notify.received[0].message, 0x84Du);
    EXPECT_TRUE(sink.messages().empty()) << closeAfterMs;
  }
}

// A trigger while a still waits is queued: every trigger gives its own still and beep.
TEST_F(CaptureWindowTest, TriggersDuringAStillAreQueued) {
  // At 200 ms the first still is still waiting. CaptureStill then queues a second one rather than
  // dropping it, and each still reaches disk before its own beep.
  auto form = openForm();
  form->BT_CapClick();
  processEvents(200);
  EXPECT_TRUE(form->stillInProgress());
  EXPECT_TRUE(form->CaptureStill());
  for (int i = 0; i < 100 && form->thumbnailCount() < 2; ++i) processEvents(20);
  ASSERT_EQ(form->thumbnailCount(), 2);
  std::vector<std::string> names = ListFiles(images, "*.jpg", "", false);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(beeper->stillsAtBeep, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(form->thumbnail(1)->imagepath.isEmpty(), false);
  EXPECT_FALSE(form->stillInProgress());

  // Three quick triggers and a close before any wait is over: three stills, one message.
  form->BT_CapClick();
  // Three queued triggers and an immediate close. The close must complete all three, so there are
  // five files in total, beeps counting 1 to 5, and still only one posted message.
  form->BT_CapClick();
  form->BT_CapClick();
  form->close();
  EXPECT_EQ(ListFiles(images, "*.jpg", "", false).size(), 5u);
  EXPECT_EQ(beeper->stillsAtBeep, (std::vector<size_t>{1, 2, 3, 4, 5}));
  form.reset();
  processEvents(600);
  EXPECT_EQ(notify.received.size(), 1u);
}

// A case folder that cannot be written: the error is shown, no beep, no thumbnail.
TEST_F(CaptureWindowTest, ReadOnlyImageFolderGivesErrorAndNoBeep) {
  // Makes the folder read and execute only, for everyone. Inside the block, capabilities are
  // lowered so root is refused too. If a file can still be created, the test restores the folder
  // and is skipped.
  auto form = openForm();
  std::filesystem::permissions(
      images, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  {
    ScopedPermissionChecks checks;
    if (canCreateFileIn(images)) {
      std::filesystem::permissions(images, std::filesystem::perms::owner_all);
      GTEST_SKIP()
          << "this process writes into a read-only folder (capabilities cannot be lowered here)";
    }
    form->BT_CapClick();
    // The still is attempted within 700 ms while the permission checks are in force.
    processEvents(700);
  }
  // Write access is given back so that the final still shows the window still works after the
  // error.
  std::filesystem::permissions(images, std::filesystem::perms::owner_all);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_NE(sink.messages()[0].text.find(images), std::string::npos) << sink.messages()[0].text;
  EXPECT_EQ(sink.messages()[0].icon, platform::MessageIcon::Error);
  EXPECT_TRUE(beeper->tones.empty());
  EXPECT_EQ(form->thumbnailCount(), 0);
  EXPECT_TRUE(ListFiles(images, "*.jpg", "", false).empty());
  takeStill(*form);
  EXPECT_EQ(form->thumbnailCount(), 1);
  EXPECT_EQ(beeper->tones.size(), 1u);
}

// The first close stops the preview. A second close posts nothing more, and the one message
// carries wParam 11 and lParam 22.
TEST_F(CaptureWindowTest, CloseePostsOneMessageAfterPreviewStopped) {
  auto form = openForm();
  EXPECT_TRUE(grabber->previewing());
  form->close();
  EXPECT_FALSE(grabber->previewing());
  form->close();
  processEvents();
  ASSERT_EQ(notify.received.size(), 1u);
  EXPECT_EQ(notify.received[0].message, 0x84Du);
  EXPECT_EQ(notify.received[0].wParam, 11u);
  EXPECT_EQ(notify.received[0].lParam, 22);
}

// Without config.xml, showing the window gives a single error with an Ok button and posts nothing
// to the notify window.
TEST_F(CaptureWindowTest, MissingConfigShowsOneErrorAndPostsNothing) {
  std::filesystem::remove(dir / "config.xml");
  kelv.showKelvFrm();
  processEvents();
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text,
            "Error in DLLForm:" + base + "config.xml 文件没有找到,加载xml失败");
  EXPECT_EQ(sink.messages()[0].buttons, platform::MessageButtons::Ok);
  EXPECT_TRUE(notify.received.empty());
}

// A library that was never initialised looks for config.xml in the application's own folder.
TEST_F(CaptureWindowTest, WithoutInitTheProgramFolderIsUsed) {
  TrimoraLibrary crop;
  KelvLibrary fresh(crop);
  fresh.setEnvironmentFactory([this] { return makeEnv(); });
  fresh.showKelvFrm();
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text,
            "Error in DLLForm:" + QCoreApplication::applicationDirPath().toStdString() +
                "/config.xml 文件没有找到,加载xml失败");
  EXPECT_TRUE(notify.received.empty());
}

// The close is scheduled before showKelvFrm is called, so it runs from inside the window's own
// event loop. Afterwards one message has been posted and the library holds no current form.
TEST_F(CaptureWindowTest, ThroughTheLibraryCloseMessageArrives) {
  QTimer::singleShot(50, [this] {
    if (QWidget* w = kelv.currentForm()) w->close();
  });
  kelv.showKelvFrm();
  processEvents();
  EXPECT_EQ(notify.received.size(), 1u);
  EXPECT_EQ(kelv.currentForm(), nullptr);
}

// config.xml is changed while the window is open, and then WM_CUTRECT_SAVED is posted to it. The
// window must reread the rectangle, so the next still is 320 × 240.
TEST_F(CaptureWindowTest, CropSavedMessageRereadsTheRectangle) {
  auto form = openForm();
  TSystemParams params(dir / "config.xml");
  writeCropRect(params, CropRect{10, 20, 320, 240});
  params.Save();
  platform::postMessage(platform::windowHandle(form.get()), WM_CUTRECT_SAVED, 11, 22);
  processEvents();
  EXPECT_EQ(form->cropRect(), (CropRect{10, 20, 320, 240}));
  takeStill(*form);
  std::string bytes = readBytes(images + "/" + ListFiles(images, "*.jpg", "", false).at(0));
  Frame still = decodeJpeg(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(still.width, 320);
  EXPECT_EQ(still.height, 240);
}

// "xbz.jpg" is skipped, and so is the folder "sub.jpg" despite its suffix, and the file nested
// inside it. That leaves C1 and C2, with C2 second at x 141.
TEST_F(CaptureWindowTest, StripFromFolderSkipsBzAndNestedFolders) {
  Frame small = test::positionFrame(64, 48);
  for (const char* name : {"C1.jpg", "C2.jpg", "xbz.jpg"})
    writeJpegFile(images + "/" + name, small);
  std::filesystem::create_directory(images + "/sub.jpg");
  writeJpegFile(images + "/sub.jpg/inner.jpg", small);
  auto form = openForm();
  ASSERT_EQ(form->thumbnailCount(), 2);
  EXPECT_EQ(form->thumbnail(1)->x(), 141);
  EXPECT_EQ(form->thumbnail(1)->imagepath, QString::fromStdString(images + "/C2.jpg"));
}

// The window opens without reading the stills already in the folder: the strip's panels are
// there at once, and each panel's own picture follows when the event loop runs.
TEST_F(CaptureWindowTest, ThumbnailsLoadAfterTheWindowOpens) {
  // Still i is written 100 + i pixels wide, so a picture's width shows which file it came from.
  constexpr int kStills = 40;
  for (int i = 0; i < kStills; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C%015d.jpg", i);
    writeJpegFile(images + "/" + name, test::positionFrame(100 + i, 60));
  }
  auto form = openForm();
  // Still i is 100 + i pixels wide.
  auto expectOwnPictures = [&] {
    // The name C%015d puts i after the "C". For example, C000000000000007 gives 7, so the expected
    // width is 107.
    for (int i = 0; i < kStills; ++i) {
      QString path = form->thumbnail(i)->imagepath;
      int width = std::stoi(QFileInfo(path).baseName().mid(1).toStdString()) + 100;
      EXPECT_EQ(form->thumbnail(i)->pictureSize().width(), width) << path.toStdString();
    }
  };
  ASSERT_EQ(form->thumbnailCount(), kStills);
  for (int i = 0; i < kStills; ++i)
    EXPECT_TRUE(form->thumbnail(i)->Picture().isNull()) << "read while the window opened: " << i;
  // Waits up to 5 s for every picture load to finish.
  for (int i = 0; i < 500 && form->picturesLoading() > 0; ++i) processEvents(10);
  EXPECT_EQ(form->picturesLoading(), 0);
  expectOwnPictures();
  // The progress bar is back at 0 once loading has finished.
  EXPECT_EQ(form->ProgressBar->value(), 0);
  // A rebuild while pictures are on their way shows each panel its own picture only.
  form->LoadCapturedImages();
  // Two rebuilds in a row while pictures are loading. A picture ordered by the first rebuild must
  // not land in a panel made by the second.
  form->LoadCapturedImages();
  for (int i = 0; i < 500 && form->picturesLoading() > 0; ++i) processEvents(10);
  ASSERT_EQ(form->thumbnailCount(), kStills);
  expectOwnPictures();
  form->close();
}

// 300 stills of 768 x 576 in the case folder: the strip keeps thumbnails only, so the window
// costs little more than with none, at its peak too.
TEST_F(CaptureWindowTest, ThreeHundredStillsCostLittleMoreThanNone) {
  // The stills go into a separate "full" folder, so the first window, opened on the empty case
  // folder, gives the baseline.
  constexpr int kStills = 300;
  const std::string full = dir / "full";
  std::filesystem::create_directory(full);
  const Frame frame = test::positionFrame(768, 576);
  for (int i = 0; i < kStills; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/C%015d.jpg", i);
    writeJpegFile(full + name, frame);
  }
  // Waits up to 30 s for loading to finish, then 100 ms more. It returns false if loading is still
  // going on.
  auto settled = [&](TVideoCapForm& form) {
    for (int i = 0; i < 3000 && form.picturesLoading() > 0; ++i) processEvents(10);
    processEvents(100);
    return form.picturesLoading() == 0;
  };
  auto none = openForm();
  ASSERT_TRUE(settled(*none));
  // The baseline resident memory, with the window showing no stills.
  const int64_t withNone = processMemory("VmRSS");
  none->close();
  none.reset();

  // The next openForm reads its stills from the "full" folder.
  kelv.setCapImgPath(full);
  auto form = openForm();
  ASSERT_TRUE(settled(*form));
  // VmHWM is the highest resident size the process has reached so far, so it also catches a short
  // peak during loading.
  const int64_t with300 = processMemory("VmRSS"), peak = processMemory("VmHWM");
  std::printf("VmRSS with no stills %lld kB, with %d: %lld kB, peak %lld kB\n",
              static_cast<long long>(withNone / 1024), kStills,
              static_cast<long long>(with300 / 1024), static_cast<long long>(peak / 1024));
  ASSERT_EQ(form->thumbnailCount(), kStills);
  for (int i = 0; i < kStills; ++i) {
    ASSERT_EQ(form->thumbnail(i)->pictureSize(), QSize(768, 576)) << i;
    // The thumbnail keeps the 4:3 shape: 576 × 137 / 768 = 102.75, giving 137 × 102. The full size
    // is still reported separately through pictureSize.
    EXPECT_EQ(form->thumbnail(i)->Picture().size(), QSize(137, 102)) << i;
  }
  // Only where memory figures are meaningful. Keeping the full pictures at even 3 bytes a pixel
  // would take 768 × 576 × 3 × 300 ≈ 398 MB, far above the 60 MiB allowed.
  if (kMemoryFigures) {
    EXPECT_LE(with300 - withNone, 60 * kMiB);
    EXPECT_LE(peak - withNone, 60 * kMiB);
  }
  // A still taken now joins the strip as a thumbnail too.
  takeStill(*form);
  ASSERT_TRUE(settled(*form));
  ASSERT_EQ(form->thumbnailCount(), kStills + 1);
  // The new still is the 640 × 480 crop, and only a thumbnail of it is kept.
  EXPECT_EQ(form->thumbnail(kStills)->pictureSize(), QSize(640, 480));
  EXPECT_LE(form->thumbnail(kStills)->Picture().width(), 137);
  form->close();
}

// The settings file, written in GBK, sets a limit of 1, yet each of three stills still gives a
// thumbnail.
TEST_F(CaptureWindowTest, StillsBeyondTheImageLimitStillWork) {
  test::writeGbk(dir / "Vt220.cfd", "[采集]\n采集数量=1\n");
  auto form = openForm();
  takeStill(*form);
  takeStill(*form);
  takeStill(*form);
  EXPECT_EQ(form->thumbnailCount(), 3);
}

// Freezing toggles the grabber's paused state and the button caption, and a second press undoes
// both.
TEST_F(CaptureWindowTest, FreezeRecordAndBeeps) {
  auto form = openForm();
  form->BT_freeClick();
  EXPECT_TRUE(grabber->paused);
  EXPECT_EQ(form->BT_free->text(), QStringLiteral("解冻"));
  form->BT_freeClick();
  EXPECT_FALSE(grabber->paused);
  EXPECT_EQ(form->BT_free->text(), QStringLiteral("冻结"));

  form->BT_StartRecordClick();
  EXPECT_TRUE(grabber->recording());
  EXPECT_EQ(grabber->folder, images);
  EXPECT_FALSE(form->BT_StartRecord->isEnabled());
  // Cleared so that only the tones from the stop are compared.
  beeper->tones.clear();
  form->BT_StopRecordClick();
  EXPECT_FALSE(grabber->recording());
  // Neither button until the file is closed; then the beeps.
  EXPECT_FALSE(form->BT_StartRecord->isEnabled());
  // Both buttons stay disabled until the event loop reports the file closed. Then come three 1000
  // Hz tones of 100 ms, with 50 ms of silence (0 Hz) between them.
  EXPECT_FALSE(form->BT_StopRecord->isEnabled());
  EXPECT_TRUE(beeper->tones.empty());
  processEvents();
  EXPECT_TRUE(form->BT_StartRecord->isEnabled());
  using T = RecordingBeeper::Tone;
  EXPECT_EQ(beeper->tones,
            (std::vector<T>{{1000, 100}, {0, 50}, {1000, 100}, {0, 50}, {1000, 100}}));
}

// A recording that fails part-way is reported as it fails, not at the stop: the buttons return,
// the list shows the file kept, and the preview goes on.
TEST_F(CaptureWindowTest, RecordingFailureIsReportedWhenItHappens) {
  // vg.avi is created so that the list has a file to show. failBySelf makes the fake fail on its
  // own, with no Stop pressed.
  auto form = openForm();
  form->BT_StartRecordClick();
  ASSERT_FALSE(form->BT_StartRecord->isEnabled());
  writeBytes(images + "/vg.avi", "RIFF");
  grabber->failBySelf(
      "recording failed: File too large; what was recorded is kept, unfinished, in " + images +
      "/vg.avi");
  processEvents(50);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text,
            "recording failed: File too large; what was recorded is kept, unfinished, in " +
                images + "/vg.avi");
  EXPECT_EQ(sink.messages()[0].icon, platform::MessageIcon::Error);
  EXPECT_TRUE(form->BT_StartRecord->isEnabled());
  EXPECT_FALSE(form->BT_StopRecord->isEnabled());
  EXPECT_EQ(form->RecordLst->topLevelItemCount(), 1);
  // Pressing Stop after the failure must not report it a second time.
  form->BT_StopRecordClick();
  EXPECT_EQ(sink.messages().size(), 1u) << "reported once";
}

// Stop pressed and the file cannot be finished: reported once, when the grabber has given up.
TEST_F(CaptureWindowTest, RecordingThatCannotBeFinishedAtStopIsReportedOnce) {
  // failOnStop makes the fake fail as the recording is stopped. The report arrives once the event
  // loop has run.
  auto form = openForm();
  form->BT_StartRecordClick();
  grabber->failOnStop = "recording failed: the file did not end within 5 s";
  form->BT_StopRecordClick();
  processEvents(50);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, "recording failed: the file did not end within 5 s");
  EXPECT_TRUE(form->BT_StartRecord->isEnabled());
  EXPECT_FALSE(form->BT_StopRecord->isEnabled());
  // A later recording's failure is reported again.
  grabber->failOnStop.clear();
  // With the stop failure cleared, a new recording that fails is reported again: there is one
  // report per recording.
  form->BT_StartRecordClick();
  grabber->failBySelf("recording failed: File too large");
  processEvents(50);
  EXPECT_EQ(sink.messages().size(), 2u);
}

// The same on the real test source, each in a process of its own.
TEST_F(CaptureWindowTest, RecordingFailuresOnTheTestSourceKeepTheFile) {
  // The "threadsafe" death-test style runs each child by re-executing the test binary. The mount,
  // file-size limit and signal changes therefore stay in that child, and _exit ends it without
  // running destructors.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (platform::kThreadSanitizer)
    std::printf(
        "Under ThreadSanitizer the report's delay and the window's answers are not "
        "timed: its slowdown is no measure of ours.\n");
  for (const char* how : {"full disk", "file-size limit", "source error", "stalled disk at Stop"}) {
    EXPECT_EXIT(
        {
          std::string faults = recordUntilItFails(how);
          std::fputs(faults.c_str(), stderr);
          std::fflush(stderr);
          _exit(faults.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << how;
  }
}

// Once the source is gone, a still says there is no video signal, not what failed before.
TEST_F(CaptureWindowTest, StillWithoutSignalShowsErrorAndAddsNothing) {
  // The grabber still holds a previous recording's error and has no frame. The still must report
  // only the missing signal and add nothing.
  auto form = openForm();
  grabber->error =
      "recording failed: Could not read from resource.; the recording up to the "
      "failure is kept in " +
      images + "/vg.avi";
  grabber->frameAvailable = false;
  form->BT_CapClick();
  processEvents(600);
  EXPECT_EQ(form->thumbnailCount(), 0);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, "没有视频信号");
  EXPECT_TRUE(beeper->tones.empty());
}

// Foot switch: function table with the fake port; times given by the test, not by sleeping.
TEST_F(CaptureWindowTest, FootSwitchActions) {
  // For each function 0 to 3, the settings name port ttyFOOT with a 300 ms trigger time. The poll
  // timer is stopped, so only the explicit pollFootSwitch calls, with times set by the test,
  // count.
  struct Case {
    int function;
    const char* name;
  };
  for (Case c : {Case{0, "still"}, Case{1, "record"}, Case{2, "freeze"}, Case{3, "multi-frame"}}) {
    test::writeGbk(dir / "Vt220.cfd", "[脚踏开关]\n串口=ttyFOOT\n触发时间=300\n功能=" +
                                          std::to_string(c.function) + "\n");
    auto form = openForm();
    form->footPoll->stop();
    ASSERT_TRUE(port->isOpen()) << c.name;
    int stillsBefore = form->thumbnailCount();
    // A press is the line going high at `at` and low again 10 ms later.
    auto press = [&](int64_t at) {
      port->ctsLine = true;
      form->pollFootSwitch(at);
      port->ctsLine = false;
      form->pollFootSwitch(at + 10);
    };
    // Records the line at rest first, so the press that follows is seen as a change.
    form->pollFootSwitch(-10);  // the line at rest
    press(0);
    // The first press, at 0 ms, fires nothing at 300: it only arms. The press at 1000 starts the
    // delay, the one at 1100 is ignored, 1299 is still too early, and 1300 = 1000 + 300 fires the
    // action.
    form->pollFootSwitch(300);  // arms only
    EXPECT_EQ(form->thumbnailCount(), stillsBefore) << c.name;
    EXPECT_FALSE(grabber->recording()) << c.name;
    press(1000);
    press(1100);  // during the delay: ignored
    form->pollFootSwitch(1299);
    EXPECT_FALSE(grabber->recording() || grabber->paused || form->multiFrameRunning() ||
                 form->stillInProgress())
        << c.name;
    form->pollFootSwitch(1300);
    switch (c.function) {
      case 0:
        EXPECT_TRUE(form->stillInProgress());
        break;
      case 1:
        EXPECT_TRUE(grabber->recording());
        break;
      case 2:
        EXPECT_TRUE(grabber->paused);
        break;
      case 3:
        EXPECT_TRUE(form->multiFrameRunning());
        break;
    }
    // A second press at 2000 switches recording, freeze or multi-frame off again at 2300. A still
    // has nothing to switch off.
    press(2000);
    form->pollFootSwitch(2300);
    switch (c.function) {
      case 1:
        EXPECT_FALSE(grabber->recording());
        break;
      case 2:
        EXPECT_FALSE(grabber->paused);
        break;
      case 3:
        EXPECT_FALSE(form->multiFrameRunning());
        break;
      default:
        break;
    }
    EXPECT_TRUE(sink.messages().empty()) << c.name;
    form->close();
  }
}

// One failed read gives a single message, although polling at 0, 20, …, 480 runs 25 times. Stills
// keep working afterwards.
TEST_F(CaptureWindowTest, FootPortVanishingShowsOneMessage) {
  test::writeGbk(dir / "Vt220.cfd", "[脚踏开关]\n串口=ttyFOOT\n");
  auto form = openForm();
  form->footPoll->stop();
  port->failNextRead = true;
  for (int t = 0; t < 500; t += 20) form->pollFootSwitch(t);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, "串口错误！");
  form->BT_CapClick();
  processEvents(600);
  EXPECT_EQ(form->thumbnailCount(), 1);
}

// An invalid interval leaves the file's GBK bytes untouched and shows one message. The valid
// values are then saved and also applied to the live foot switch, with no new message.
TEST_F(CaptureWindowTest, SaveFootSettingsValidatesFirst) {
  test::writeGbk(dir / "Vt220.cfd", "[采集]\n帧率=10\n");
  auto form = openForm();
  form->Edt_FootJGtime->setText("abc");
  form->BT_SaveScomClick();
  EXPECT_EQ(readBytes(dir / "Vt220.cfd"), platform::utf8ToGbk("[采集]\n帧率=10\n"));
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, "'abc' is not a valid integer value");
  form->Edt_FootJGtime->setText("450");
  form->ScomPortLst->setCurrentText("ttyFOOT");
  form->RG_foot[2]->setChecked(true);
  form->BT_SaveScomClick();
  CaptureSettings saved = LoadCaptureSettings(dir / "Vt220.cfd");
  EXPECT_EQ(saved.triggerMs, 450);
  EXPECT_EQ(saved.function, 2);
  EXPECT_EQ(saved.port, "ttyFOOT");
  EXPECT_EQ(form->footSwitch().delay(), 450);
  EXPECT_EQ(sink.messages().size(), 1u);
}

// With no settings file, the window keeps its initial values: no port, 200, the first function, a
// limit of 100 and a frame rate of 25. WdmConfig.ini is looked for in the program folder.
TEST_F(CaptureWindowTest, NoSettingsFileKeepsInitialControls) {
  auto form = openForm();
  EXPECT_EQ(form->ScomPortLst->currentText(), "");
  EXPECT_EQ(form->Edt_FootJGtime->text(), "200");
  EXPECT_TRUE(form->RG_foot[0]->isChecked());
  EXPECT_EQ(form->captureSettings().imageLimit, 100);
  EXPECT_EQ(form->captureSettings().frameRate, 25);
  EXPECT_EQ(form->wdmPath(), dir / "WdmConfig.ini");
}

// The crop window.
class CropWindowTest : public CaptureWindowTest {};

// The selection corners (100, 50) and (739, 529) are inclusive, giving 640 × 480. The panels show
// right 740 = 100 + 640 and bottom 530 = 50 + 480. Saving twice gives two posted messages,
// delivered once the form is gone.
TEST_F(CropWindowTest, SelectSaveAndReopen) {
  writeBmpFile(dir / "temp.bmp", test::positionFrame(768, 576));
  trimora.init(base, platform::kNoWindow, platform::windowHandle(&notify));
  trimora.setCutPath(dir / "temp.bmp");
  {
    TTmxForm form(trimora.state());
    form.FormShow();
    EXPECT_EQ(form.Edit_Left->text(), "100");
    EXPECT_EQ(form.Edit_top->text(), "50");
    EXPECT_EQ(form.ImageEnVect1->image().width(), 768);
    form.ImageEnVect1->select(QRect(QPoint(100, 50), QPoint(739, 529)));
    form.BitBtn2Click();
    form.ImageEnVect1->select(QRect(QPoint(100, 50), QPoint(739, 529)));
    form.BitBtn2Click();
    std::vector<QString> panels;
    for (int i : {2, 4, 6, 8, 10, 12}) panels.push_back(form.panelText(i));
    EXPECT_EQ(panels, (std::vector<QString>{"100", "740", "50", "530", "640", "480"}));
  }
  // The form's scope ended above, so the posted messages are delivered after it is destroyed.
  processEvents();
  ASSERT_EQ(notify.received.size(), 2u);
  EXPECT_EQ(notify.received[0].message, 0x84Eu);
  EXPECT_EQ(notify.received[1].wParam, 11u);
  TSystemParams params(dir / "config.xml");
  // The saved rectangle reads back in top, left, width, height order, and a reopened window
  // selects it again.
  EXPECT_EQ(readCropRect(params, 0), (CropRect{50, 100, 640, 480}));
  TTmxForm again(trimora.state());
  again.FormShow();
  EXPECT_EQ(again.ImageEnVect1->selection(), QRect(100, 50, 640, 480));
  EXPECT_EQ(again.Edit_top->text(), "50");
  EXPECT_EQ(again.Edit_Left->text(), "100");
}

// With no image to show, the selection still comes from config.xml. A drag from (10, 20) to (60,
// 90) selects 50 × 70.
TEST_F(CropWindowTest, MouseDragSelectsAndMissingImageKeepsNumbers) {
  trimora.init(base, platform::kNoWindow, platform::kNoWindow);
  trimora.setCutPath(dir / "missing.bmp");
  TTmxForm form(trimora.state());
  form.FormShow();
  EXPECT_TRUE(form.ImageEnVect1->image().isNull());
  EXPECT_EQ(form.ImageEnVect1->selection(), QRect(100, 50, 640, 480));
  form.ImageEnVect1->resize(768, 576);
  QTest::mousePress(form.ImageEnVect1, Qt::LeftButton, {}, QPoint(10, 20));
  QTest::mouseMove(form.ImageEnVect1, QPoint(60, 90));
  // QTest::mouseMove does not report the held button, so a move carrying LeftButton in its buttons
  // is sent directly.
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 90), QPointF(60, 90), Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(form.ImageEnVect1, &move);
  QTest::mouseRelease(form.ImageEnVect1, Qt::LeftButton, {}, QPoint(60, 90));
  EXPECT_EQ(form.ImageEnVect1->selection(), QRect(10, 20, 50, 70));
}

// A missing file and then a truncated file each give their own error; the second is checked by
// prefix so that details may follow it. The damaged file is left as it was.
TEST_F(CropWindowTest, MissingOrDamagedConfigShowsErrorAndKeepsFile) {
  trimora.init(base, platform::kNoWindow, platform::kNoWindow);
  std::filesystem::remove(dir / "config.xml");
  trimora.show();
  writeBytes(dir / "config.xml", "<config><ImageCut");
  trimora.show();
  ASSERT_EQ(sink.messages().size(), 2u);
  EXPECT_EQ(sink.messages()[0].text,
            "Error in DLLForm:" + base + "config.xml 文件没有找到,加载xml失败");
  EXPECT_EQ(sink.messages()[1].text.rfind(
                "Error in DLLForm:" + base + "config.xml 文件格式错误,加载xml失败", 0),
            0u);
  EXPECT_EQ(readBytes(dir / "config.xml"), "<config><ImageCut");
}

}  // namespace
}  // namespace velmora::video
