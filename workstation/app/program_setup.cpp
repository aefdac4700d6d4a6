/*
 * Sets up the process-wide platform services around the report window and removes them again. The
 * constructor installs the sink, file dialogs and URL opener, registers the viewer control when
 * needed, and makes the capture library. The destructor releases the capture library first, then
 * removes the services and frees unused component libraries.
 */
#include "program_setup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "com/com_client.h"
#include "core/desktop_services.h"
#include "qt/qt_translations.h"
#include "viewer/component/isorvane.h"
#include "workstation_actions.h"

namespace velmora::workstation {

namespace {

// The viewer control is used by class identifier; a fresh installation registers the library
// that was built beside the program.
void registerViewerIfNeeded() {
  // An existing registration is kept as it is.
  if (platform::registeredServer(viewer::kClsidSorvane)) return;
  const QString library = QCoreApplication::applicationDirPath() + "/../lib/libSorvanePro.so";
  // Without the library beside the program, nothing is registered and nothing is reported.
  if (!QFileInfo::exists(library)) return;
  if (platform::FAILED(
          platform::registerServer(QFileInfo(library).canonicalFilePath().toStdString())))
    std::fprintf(stderr, "cannot register the viewer control: %s\n",
                 platform::lastLoadError().c_str());
}

}  // namespace

void useChineseUi() {
  platform::useChineseLocale();
  platform::installQtTranslations();
}

ProgramSetup::ProgramSetup() {
  platform::setMessageSink(&sink_);
  platform::setFileDialogs(&dialogs_);
  platform::setUrlOpener(&opener_);
  registerViewerIfNeeded();
  capture_ = makeLinkedCaptureLibrary();
}

ProgramSetup::~ProgramSetup() {
  capture_.reset();
  // Message boxes are detached from any window before the sink itself is removed.
  sink_.setParent(nullptr);
  platform::setMessageSink(nullptr);
  platform::setFileDialogs(nullptr);
  platform::setUrlOpener(nullptr);
  platform::freeUnusedLibraries();
}

ReportFormOptions ProgramSetup::formOptions(const QString& appPath) const {
  ReportFormOptions options;
  options.appPath = appPath;
  options.capture = capture_.get();
  options.hooks = printAndSearchHooks();
  return options;
}

}  // namespace velmora::workstation
