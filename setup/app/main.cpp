// VelmoraReportSetting: shows and stores the path of the report library the host loads.

#include <QApplication>
#include <QDir>

#include "core/ini_file.h"
#include "core/message_sink.h"
#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"
#include "qt/qt_translations.h"
#include "setup/app/set_form.h"

int main(int argc, char** argv) {
  using namespace velmora;
  QApplication app(argc, argv);
  // The title set here becomes the caption of the error message the form shows.
  platform::setApplicationTitle("VelmoraReport系统设置");
  platform::installQtTranslations();

  platform::QtMessageSink messages;
  platform::QtFileDialogs dialogs;
  platform::QtUrlOpener opener;
  // The form reaches these services only through the platform globals, so they are installed
  // before it is built.
  platform::setMessageSink(&messages);
  platform::setFileDialogs(&dialogs);
  platform::setUrlOpener(&opener);

  setup::SetFormOptions options;
  // Ends with "/" as SetFormOptions requires, e.g. "/opt/velmora/".
  options.toolFolder =
      QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "/";
  // The maker's addresses are set up beside the program; none by default.
  try {
    // If reading throws IniFileError, any page not yet read stays empty, and the banner or label
    // then opens nothing.
    platform::IniFile links(options.toolFolder + "VelmoraReportSetting.ini");
    options.homePage = links.readString("Links", "HomePage", "");
    options.downloadPage = links.readString("Links", "DownloadPage", "");
  } catch (const platform::IniFileError&) {
  }

  setup::TSetForm form(options);
  messages.setParent(&form);
  dialogs.setParent(&form);
  form.show();
  const int result = app.exec();
  // Cleared before the services on the stack go away, so no global points at a destroyed object.
  platform::setMessageSink(nullptr);
  platform::setFileDialogs(nullptr);
  platform::setUrlOpener(nullptr);
  return result;
}
