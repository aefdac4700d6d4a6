// A minimal host of the viewer control: registers the SorvanePro library, creates the control by
// its class identifier, embeds it in a window and shows the DICOM file named on the command line.
//
//   sorvane-demo FILE [--library PATH]
//   sorvane-demo --help

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "com/com_client.h"
#include "qt/component_host.h"
#include "qt/qt_message_sink.h"
#include "qt/qt_translations.h"
#include "viewer/component/isorvane.h"

using namespace velmora;

namespace {

std::filesystem::path defaultLibrary() {
  const QString next = QCoreApplication::applicationDirPath() + "/../lib/libSorvanePro.so";
  if (QFileInfo::exists(next)) return QFileInfo(next).canonicalFilePath().toStdString();
  return SORVANE_LIBRARY;
}

constexpr const char* kUsage =
    "usage: sorvane-demo FILE [--library PATH]\n"
    "Shows the DICOM file FILE in the viewer control, created by its class identifier from the\n"
    "SorvanePro library (PATH, or the one built beside this program).\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  QApplication app(argc, argv);
  platform::installQtTranslations();
  QStringList args = app.arguments();
  args.removeFirst();
  std::filesystem::path library = defaultLibrary();
  if (int at = static_cast<int>(args.indexOf("--library")); at >= 0 && at + 1 < args.size()) {
    library = args.at(at + 1).toStdString();
    args.remove(at, 2);
  }
  if (args.size() != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  platform::QtMessageSink sink;
  platform::setMessageSink(&sink);
  platform::setApplicationTitle("Sorvane");

  platform::HRESULT hr = platform::registerServer(library);
  if (platform::FAILED(hr)) {
    std::fprintf(stderr, "cannot register %s: %s\n", library.c_str(),
                 platform::lastLoadError().c_str());
    return 1;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Sorvane - ") + QFileInfo(args.at(0)).fileName());
  auto* host = new platform::ComponentHost(&window);
  window.setCentralWidget(host);
  window.resize(800, 640);
  hr = host->load(viewer::kClsidSorvane);
  if (platform::FAILED(hr)) {
    std::fprintf(stderr, "cannot create the viewer control (0x%08X) %s\n",
                 static_cast<unsigned>(hr), platform::lastLoadError().c_str());
    return 1;
  }
  window.show();

  platform::ComPtr<viewer::ISorvane> viewer;
  if (platform::FAILED(host->query(viewer))) return 1;
  std::int32_t res = -1;
  viewer->LoadFromFile(args.at(0).toStdU16String(), 1, &res);
  viewer.reset();
  if (res < 0) {
    // Told in the window, not only on a terminal the user may not see.
    std::fprintf(stderr, "cannot show %s\n", args.at(0).toLocal8Bit().constData());
    sink.setParent(&window);
    platform::showMessage(("无法显示文件 " + args.at(0)).toStdString());
  }

  const int code = app.exec();
  delete host;  // the control goes before the library is released
  platform::freeUnusedLibraries();
  return code;
}
