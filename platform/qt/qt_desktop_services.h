#pragma once
// The desktop services on Qt: QFileDialog and QDesktopServices.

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
  // A local path opens as a file; anything with a scheme (http:, mailto:) as a URL.
  bool open(const std::string& urlOrPath) override;
};

}  // namespace velmora::platform
