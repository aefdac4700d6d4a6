#include "qt/qt_desktop_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace velmora::platform {
namespace {

QString startPath(const FileDialogOptions& options) {
  QString folder = QString::fromStdString(options.initialFolder);
  QString name = QString::fromStdString(options.fileName);
  if (name.isEmpty()) return folder;
  if (folder.isEmpty() || QDir::isAbsolutePath(name)) return name;
  return QDir(folder).filePath(name);
}

std::optional<std::string> chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::getOpenFileName(const FileDialogOptions& options) {
  return chosen(QFileDialog::getOpenFileName(parent_, QString::fromStdString(options.title),
                                             startPath(options),
                                             QString::fromStdString(options.filter)));
}

std::optional<std::string> QtFileDialogs::getSaveFileName(const FileDialogOptions& options) {
  return chosen(QFileDialog::getSaveFileName(parent_, QString::fromStdString(options.title),
                                             startPath(options),
                                             QString::fromStdString(options.filter)));
}

bool QtUrlOpener::open(const std::string& urlOrPath) {
  const QString text = QString::fromStdString(urlOrPath);
  if (text.isEmpty()) return false;
  const QUrl url =
      QDir::isAbsolutePath(text) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text);
  return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace velmora::platform
