// kelv-snap FOLDER COUNT [SECONDS] [--crop LEFT,TOP,WIDTH,HEIGHT]
// Runs the capture window through libKelv.so's exports on the test source: FOLDER is both the
// base folder (config.xml, temp.bmp) and the image folder. With --crop the crop window is opened
// first and the rectangle drawn and saved there. Then COUNT stills and, with SECONDS, a recording
// of that length; then the window is closed. Exit 0 when COUNT new stills (and, with SECONDS, a
// new recording) are in FOLDER, the close message arrived exactly once with wParam 11 and lParam
// 22, no window reported a failure, and, with --crop, config.xml holds the rectangle and the new
// stills have its size. A failed recording is reported with the file it kept. FOLDER is given in
// UTF-8 and handed to the library in its code page (GBK); a name GBK cannot hold is refused.

#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/gbk_text.h"
#include "kelv_exports.h"
#include "qt/winmsg.h"

namespace {

struct Received {
  int count = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

class NotifyWindow : public QObject {
 public:
  Received closed;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != velmora::platform::WindowMessageEvent::eventType()) return QObject::event(e);
    auto* m = static_cast<velmora::platform::WindowMessageEvent*>(e);
    if (m->message() == WM_VIDEOCAP_CLOSED) {
      ++closed.count;
      closed.wParam = m->wParam();
      closed.lParam = m->lParam();
    }
    return true;
  }
};

void waitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QWidget* findWindow(const QString& title, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) return w;
    waitMs(50);
  }
  return nullptr;
}

bool click(QWidget* window, const char* name) {
  auto* button = window ? window->findChild<QPushButton*>(name) : nullptr;
  if (!button || !button->isEnabled()) {
    std::fprintf(stderr, "kelv-snap: no button %s\n", name);
    return false;
  }
  // Queued: a button may open a modal window.
  QTimer::singleShot(0, button, &QPushButton::click);
  return true;
}

void mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &event);
}

// Draws the rectangle (image pixels of a 768 x 576 picture) in the crop window and saves it.
// The crop window is modal: the drawing runs from a timer inside its loop.
bool editCrop(QWidget* capture, int left, int top, int width, int height) {
  bool done = false;
  QTimer::singleShot(300, [&] {
    QWidget* crop = findWindow(QStringLiteral("视频裁剪"), 5000);
    QWidget* view = crop ? crop->findChild<QWidget*>("ImageEnVect1") : nullptr;
    if (!view) return;
    const double scale = std::min(view->width() / 768.0, view->height() / 576.0);
    const QPointF origin((view->width() - 768 * scale) / 2, (view->height() - 576 * scale) / 2);
    auto toView = [&](int x, int y) { return origin + QPointF(x * scale, y * scale); };
    // Drag the four edges of the stored rectangle (shown in the edits) to the new place.
    auto value = [&](const char* name) {
      auto* edit = crop->findChild<QLineEdit*>(name);
      return edit ? edit->text().toInt() : 0;
    };
    int l = value("Edit_Left"), t = value("Edit_top"), r = l + value("Edit_Width"),
        b = t + value("Edit_Height");
    auto drag = [&](QPointF from, QPointF to) {
      mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
      mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
      mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    drag(toView(l, (t + b) / 2), toView(left, (t + b) / 2));
    l = left;
    drag(toView(r, (t + b) / 2), toView(left + width, (t + b) / 2));
    r = left + width;
    drag(toView((l + r) / 2, t), toView((l + r) / 2, top));
    t = top;
    drag(toView((l + r) / 2, b), toView((l + r) / 2, top + height));
    auto* save = crop->findChild<QPushButton*>("BitBtn2");
    if (!save) return;
    save->click();
    done = true;
    waitMs(200);
    crop->close();
  });
  if (!click(capture, "RzBitBtn1")) return false;
  waitMs(1500);
  return done;
}

// Names of the non-empty files in `folder` that match `pattern`.
std::set<std::string> filesMatching(const std::string& folder, const std::regex& pattern) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (std::regex_match(name, pattern) && entry.is_regular_file(ec) && entry.file_size(ec) > 0)
      names.insert(name);
  }
  return names;
}

std::vector<std::string> newFiles(const std::set<std::string>& before,
                                  const std::set<std::string>& after) {
  std::vector<std::string> added;
  for (const std::string& name : after)
    if (!before.count(name)) added.push_back(name);
  return added;
}

// The library's windows show their messages on stderr when there is no screen ("[caption]
// text"): while it runs, stderr goes to a file, which is passed on and read afterwards.
class ReportedMessages {
 public:
  ReportedMessages() : log_(std::tmpfile()), saved_(::dup(2)) {
    if (log_ && saved_ >= 0) ::dup2(::fileno(log_), 2);
  }
  ~ReportedMessages() {
    if (saved_ >= 0) ::close(saved_);
    if (log_) std::fclose(log_);
  }
  // Restores stderr, passes on what was written there, and returns the lines that start with
  // one of `prefixes`.
  std::vector<std::string> collect(std::initializer_list<std::string> prefixes) {
    std::vector<std::string> lines;
    if (!log_ || saved_ < 0) return lines;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    std::rewind(log_);
    char buffer[4096];
    std::string text;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, log_)) > 0;) text.append(buffer, n);
    std::fwrite(text.data(), 1, text.size(), stderr);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      for (const std::string& prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

 private:
  FILE* log_;
  int saved_;
};

// The ImageCut attributes of config.xml as "left,top,width,height", or "".
std::string storedCrop(const std::string& folder) {
  std::ifstream config(folder + "/config.xml");
  std::string xml((std::istreambuf_iterator<char>(config)), {});
  std::smatch at;
  std::string values[4];
  const char* names[4] = {"left", "top", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    if (!std::regex_search(
            xml, at, std::regex(std::string("ImageCut[^>]*\\b") + names[i] + "=\"(-?[0-9]+)\"")))
      return "";
    values[i] = at[1];
  }
  return values[0] + "," + values[1] + "," + values[2] + "," + values[3];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: kelv-snap FOLDER COUNT [SECONDS] [--crop LEFT,TOP,WIDTH,HEIGHT]\n");
    return 2;
  }
  std::string folder = std::filesystem::absolute(argv[1]).string();
  int count = std::atoi(argv[2]);
  int seconds = 0;
  int crop[4] = {-1, -1, -1, -1};
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--crop" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &crop[0], &crop[1], &crop[2], &crop[3]) != 4)
        return 2;
    } else {
      seconds = std::atoi(argv[i]);
    }
  }
  QApplication app(argc, argv);
  std::filesystem::create_directories(folder);
  if (!std::filesystem::exists(folder + "/config.xml")) {
    std::ofstream(folder + "/config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <ImageCut top=\"0\" left=\"0\" "
           "width=\"768\" "
           "height=\"576\"/>\n</config>\n";
  }
  std::string ansiFolder;
  try {
    ansiFolder = velmora::platform::utf8ToGbk(folder);
  } catch (const velmora::platform::TextConversionError& e) {
    std::fprintf(stderr, "kelv-snap: the folder name cannot be passed in GBK: %s\n", e.what());
    return 2;
  }
  const std::regex stillName("C[0-9]{15}\\.jpg"), recordingName("vg.*\\.avi");
  const std::set<std::string> stillsBefore = filesMatching(folder, stillName),
                              recordingsBefore = filesMatching(folder, recordingName);
  NotifyWindow notify;
  ReportedMessages reported;
  if (Kelv_init((ansiFolder + "/").c_str(), 0, velmora::platform::windowHandle(&notify)) != 1)
    return 1;
  SetCapImgPath(ansiFolder.c_str());
  bool scripted = true;
  QTimer::singleShot(0, [&] {
    QWidget* capture = findWindow(QStringLiteral("视频采集"), 10000);
    if (!capture) {
      scripted = false;
      return;
    }
    waitMs(500);
    if (crop[2] >= 0) scripted = editCrop(capture, crop[0], crop[1], crop[2], crop[3]) && scripted;
    for (int i = 0; i < count; ++i) {
      scripted = click(capture, "BT_Cap") && scripted;
      waitMs(800);
    }
    if (seconds > 0) {
      scripted = click(capture, "BT_StartRecord") && scripted;
      waitMs(seconds * 1000 + 100);
      scripted = click(capture, "BT_StopRecord") && scripted;
      waitMs(500);
    }
    capture->close();
  });
  ShowKelvFrm();
  QCoreApplication::processEvents();
  Kelv_Free();
  std::printf("closed %d wParam %zu lParam %zd\n", notify.closed.count,
              static_cast<size_t>(notify.closed.wParam),
              static_cast<ssize_t>(notify.closed.lParam));
  const std::vector<std::string> messages =
      reported.collect({"[视频采集] ", "[视频裁剪] ", "[] Error in DLLForm:"});
  const std::vector<std::string> stills = newFiles(stillsBefore, filesMatching(folder, stillName));
  const std::vector<std::string> recordings =
      newFiles(recordingsBefore, filesMatching(folder, recordingName));
  std::printf("stills %zu recordings %zu\n", stills.size(), recordings.size());
  bool ok = scripted && notify.closed.count == 1 && notify.closed.wParam == 11 &&
            notify.closed.lParam == 22;
  for (const std::string& message : messages) {
    std::fprintf(stderr, "kelv-snap: reported: %s\n", message.c_str());
    ok = false;
  }
  if (stills.size() != static_cast<size_t>(count)) {
    std::fprintf(stderr, "kelv-snap: %zu new stills, %d asked for\n", stills.size(), count);
    ok = false;
  }
  if (seconds > 0 && recordings.size() != 1) {
    std::fprintf(stderr, "kelv-snap: %zu new recordings, 1 asked for\n", recordings.size());
    ok = false;
  }
  for (const std::string& message : messages)
    if (message.find("recording failed") != std::string::npos)
      for (const std::string& name : recordings)
        std::fprintf(stderr, "kelv-snap: the recording failed; kept: %s\n",
                     (folder + "/" + name).c_str());
  // The crop is part of the run: saved as asked, and the stills after it cut to it (within the
  // 768 x 576 frame of the test source).
  if (crop[2] >= 0) {
    const std::string asked = std::to_string(crop[0]) + "," + std::to_string(crop[1]) + "," +
                              std::to_string(crop[2]) + "," + std::to_string(crop[3]);
    const std::string stored = storedCrop(folder);
    if (stored != asked) {
      std::fprintf(stderr, "kelv-snap: the crop %s was not saved; config.xml holds %s\n",
                   asked.c_str(), stored.empty() ? "none" : stored.c_str());
      ok = false;
    }
    const QSize expected(std::min(crop[0] + crop[2], 768) - std::max(crop[0], 0),
                         std::min(crop[1] + crop[3], 576) - std::max(crop[1], 0));
    for (const std::string& name : stills) {
      const QSize size = QImageReader(QString::fromStdString(folder + "/" + name)).size();
      if (size != expected) {
        std::fprintf(stderr, "kelv-snap: still %s is %d x %d, not cut to the crop (%d x %d)\n",
                     name.c_str(), size.width(), size.height(), expected.width(),
                     expected.height());
        ok = false;
      }
    }
  }
  return ok ? 0 : 1;
}
