/*
 * Implements the Qt file dialogs, the URL opener and the desktop folder lookup. Both dialog
 * methods build a start path from the options' folder and file name, show the modal QFileDialog
 * over the parent widget, and turn an empty result into nullopt. The opener turns a path or text
 * into a QUrl and starts xdg-open in its own session, as a child of the application object. When
 * xdg-open is missing it falls back to QDesktopServices. A nonzero exit within kWatchMs becomes an
 * OpenFailure that reaches the caller's handler on a later turn of the event loop.
 */
#include "qt/qt_desktop_services.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace velmora::platform {
namespace {

// Example: folder "/home/u/docs" with name "a.txt" gives "/home/u/docs/a.txt". An absolute name
// such as "/tmp/b.txt" wins over the folder, and with no name the dialog opens on the folder
// alone.
QString startPath(const FileDialogOptions& options) {
  QString folder = QString::fromStdString(options.initialFolder);
  QString name = QString::fromStdString(options.fileName);
  if (name.isEmpty()) return folder;
  if (folder.isEmpty() || QDir::isAbsolutePath(name)) return name;
  return QDir(folder).filePath(name);
}

// QFileDialog returns an empty string when the user cancels, so emptiness is the only sign of a
// cancel.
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

bool QtUrlOpener::open(const std::string& urlOrPath, FailureHandler failed) {
  const QString text = QString::fromStdString(urlOrPath);
  if (text.isEmpty()) return false;
  // Absolute paths go through fromLocalFile so the whole text stays a file name. Other text goes
  // through fromUserInput, which keeps an explicit scheme such as mailto:.
  const QUrl url =
      QDir::isAbsolutePath(text) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text);
  if (!url.isValid()) return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // Without xdg-open the result is only what QDesktopServices reports, and `failed` is never
  // called.
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  // Parented to the application object so it outlives this call; the finished handler deletes it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  // A session of its own, as a detached start would give it.
  process->setChildProcessModifier([] { ::setsid(); });
  QElapsedTimer started;
  started.start();
  // The verdict reaches `failed` from the event loop, never from the process's own notification.
  auto report = [failed, started](OpenFailure why) {
    // Once kWatchMs has passed, the exit status is no longer xdg-open's own verdict, so nothing is
    // reported. Example: exit 3 after 20000 ms is dropped.
    if (!failed || started.elapsed() > kWatchMs) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [failed, why] { failed(why); });
  };
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int code, QProcess::ExitStatus status) {
                     // deleteLater rather than delete, because this runs inside the process's own
                     // signal.
                     process->deleteLater();
                     if (status == QProcess::NormalExit && code == 0) return;
                     // xdg-open: 2 a file that does not exist, 3 no program for it.
                     report(status != QProcess::NormalExit ? OpenFailure::Failed
                            : code == 2                    ? OpenFailure::NotFound
                            : code == 3                    ? OpenFailure::NoProgram
                                                           : OpenFailure::Failed);
                   });
  // Local files are passed as plain paths and other URLs fully encoded, so xdg-open never gets a
  // percent-escaped file name.
  process->start(opener,
                 {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  // If the child fails to start, deleting it here also cuts the finished connection, so the caller
  // gets false and `failed` is never called.
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

QString desktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A configured desktop path that does not exist as a folder also falls back to the home folder.
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

}  // namespace velmora::platform
