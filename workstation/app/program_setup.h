#pragma once
// What the workstation's programs set up around the report window: the message sink, the file
// dialogs and the URL opener, the viewer control's registration and the linked capture library.
// Undone when it ends, after the window: the services reset, unused component libraries freed.

#include <QString>
#include <memory>

#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"
#include "workstation/core/capture_library.h"
#include "workstation/ui/velmora_report_form.h"

class QWidget;

namespace velmora::workstation {

// The programs' locale (calendars, month and day names) and Qt's own texts (file dialogs, standard
// buttons) in Chinese whatever the system's locale is. Called once the application object exists,
// before any window is created.
void useChineseUi();

class ProgramSetup {
 public:
  ProgramSetup();
  ~ProgramSetup();
  ProgramSetup(const ProgramSetup&) = delete;
  ProgramSetup& operator=(const ProgramSetup&) = delete;

  // The report window's options for the program folder `appPath`: the capture library, printing
  // and the case search.
  ReportFormOptions formOptions(const QString& appPath) const;
  // Message boxes take `window` as their parent until this is called again with nullptr.
  void setMessageParent(QWidget* window) { sink_.setParent(window); }

 private:
  platform::QtMessageSink sink_;
  platform::QtFileDialogs dialogs_;
  platform::QtUrlOpener opener_;  // "修改报告格式(&F)" opens the template in the desktop's program
  std::unique_ptr<CaptureLibrary> capture_;
};

}  // namespace velmora::workstation
