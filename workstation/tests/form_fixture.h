/*
 * Builds one TVelmoraReportForm per test with every outside dependency replaced. Capture calls are
 * logged as strings, input boxes answer from a queue, and quit and viewer-drag requests only bump
 * counters. Member order matters: the folder exists before the registry is placed inside it, and
 * the sink guard is built from the sink declared just before it. The destructor drops the form
 * before freeing unused libraries. Helpers write the hand-over file, insert Series and Image rows
 * into the host database, and copy sample files into the image store.
 */
#pragma once
// The main window in a test: a program folder with its databases, a private registry with the
// viewer control registered, the recording message sink, a fake capture library, a host study.

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <deque>
#include <memory>

#include "com/com_client.h"
#include "recording_message_sink.h"
#include "workstation/ui/velmora_report_form.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {

// addImage appends the sample name straight onto this prefix, so the prefix must end in a slash.
inline const char* kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

class FakeCapture : public CaptureLibrary {
 public:
  // The notify handle is kept so a test can check which window the form handed over. The second
  // handle is ignored.
  void init(const QString& appPath, std::uintptr_t, std::uintptr_t notify) override {
    calls.push_back("init " + appPath.toStdString());
    notifyWindow = notify;
  }
  void free() override { calls.push_back("free"); }
  void setCapImgPath(const QString& folder) override {
    calls.push_back("path " + folder.toStdString());
  }
  void showCaptureWindow() override { calls.push_back("show"); }
  // prepare is counted rather than logged, so calls holds only the other operations, in the order
  // they came.
  void prepare() override { ++prepares; }
  std::vector<std::string> calls;
  int prepares = 0;
  std::uintptr_t notifyWindow = 0;
};

class FormFixture : public ::testing::Test {
 protected:
  // The registry path lies inside folder, which is declared and built first. qtApp runs before
  // anything needs a QApplication.
  FormFixture() : registry_(folder.dir / "registry"), sinkGuard_(sink) {
    velmora::test::qtApp();
    platform::registerServer(SORVANE_LIBRARY);
  }
  ~FormFixture() override {
    // The form is reset here, in the destructor body, so it is gone before freeUnusedLibraries
    // runs. Leaving it to member destruction would free it only after that call.
    form.reset();
    platform::freeUnusedLibraries();
  }

  std::unique_ptr<TVelmoraReportForm> makeForm() {
    ReportFormOptions options;
    options.appPath = folder.appPath();
    options.capture = &capture;
    options.requestQuit = [this] { ++quitRequests; };
    // Every prompt is logged as caption|prompt|value. Queued answers are used front first, and
    // with none left the offered value comes back unchanged.
    options.inputBox = [this](const QString& caption, const QString& prompt, const QString& value) {
      prompts.push_back(caption + "|" + prompt + "|" + value);
      if (answers.empty()) return value;  // cancelled
      QString answer = answers.front();
      answers.pop_front();
      return answer;
    };
    options.startViewerDrag = [this] { ++viewerDrags; };
    // hooks is copied when the form is made, so a test must set it before calling open or
    // makeForm.
    options.hooks = hooks;
    return std::make_unique<TVelmoraReportForm>(options);
  }
  // Any earlier form is replaced. FormShow runs the form's show-time setup before the test acts.
  TVelmoraReportForm& open() {
    form = makeForm();
    form->FormShow();
    return *form;
  }

  // The body goes to disk as raw bytes, so a test passes GBK text exactly as the host would store
  // it, after a CR LF section line.
  void writeHandOver(const std::string& gbkBody) {
    platform::test::writeBytes(folder.dir / "config.ini", "[config]\r\n" + gbkBody);
  }
  // A series of the host study, and its images copied from sample files into the image store.
  void addSeries(const QString& study, const QString& number, const QString& uid) {
    hostExec(
        QString("insert into Series (ReferencedStudyComponent, SeriesNumber, SeriesInstanceUID) "
                "values ('%1', '%2', '%3')")
            .arg(study, number, uid));
  }
  void addImage(const QString& study, const QString& series, const QString& sop,
                const char* sample) {
    hostExec(QString("insert into [Image] (SeriesInstanceUID, SOPInstanceUID) values ('%1', '%2')")
                 .arg(series, sop));
    // A null sample adds only the row, which gives an image whose file is absent from the store.
    if (!sample) return;
    // The layout is RepImg/dcm/<study>/<series>/<sop>.dcm under the program folder, the same shape
    // hostImagePath builds.
    const auto dir = folder.dir / "RepImg" / "dcm" / study.toStdString() / series.toStdString();
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(kSamples) + sample, dir / (sop.toStdString() + ".dcm"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void hostExec(const QString& sql) {
    Database db;
    // An ASSERT inside a void helper marks the test failed and returns from the helper only. The
    // calling test keeps running.
    ASSERT_TRUE(db.open(folder.hostDb(), DbAccess::ReadWrite, nullptr).succeeded());
    QSqlQuery q(db.handle());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
  }
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : sink.messages()) out.push_back(m.text);
    return out;
  }

  ProgramFolder folder;
  PrivateRegistry registry_;
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink sinkGuard_;
  FakeCapture capture;
  ReportFormHooks hooks;  // none unless a test sets them
  int quitRequests = 0;
  int viewerDrags = 0;
  std::vector<QString> prompts;
  std::deque<QString> answers;
  std::unique_ptr<TVelmoraReportForm> form;
};

}  // namespace velmora::workstation::test
