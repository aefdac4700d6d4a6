#pragma once
// The desktop services on Qt: QFileDialog, the desktop's opener xdg-open (QDesktopServices when it
// is missing) and the desktop folder.

#include <QPointer>
#include <QWidget>

#include "core/desktop_services.h"

namespace velmora::platform {

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  std::optional<std::string> getOpenFileName(const FileDialogOptions& options) override;
  std::optional<std::string> getSaveFileName(const FileDialogOptions& options) override;

 private:
  QPointer<QWidget> parent_;
};

class QtUrlOpener : public UrlOpener {
 public:
  using UrlOpener::open;
  // A local path opens as a file; anything with a scheme (http:, mailto:) as a URL. xdg-open's
  // exit status within kWatchMs is its verdict; later it is the opened program's own.
  bool open(const std::string& urlOrPath, FailureHandler failed) override;
  static constexpr int kWatchMs = 15000;
};

// The user's desktop folder, or the home folder when there is no desktop folder.
QString desktopFolder();

}  // namespace velmora::platform
