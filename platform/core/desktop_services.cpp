/*
 * Keeps the process-wide file dialogs and URL opener as plain pointers that start at built-in
 * defaults, which answer cancelled and false. Each setter installs the given object, falls back to
 * the default on nullptr, and returns the previous one so a caller can restore it.
 */
#include "core/desktop_services.h"

namespace velmora::platform {
namespace {

class NoDialogs final : public FileDialogs {
 public:
  std::optional<std::string> getOpenFileName(const FileDialogOptions&) override {
    return std::nullopt;
  }
  std::optional<std::string> getSaveFileName(const FileDialogOptions&) override {
    return std::nullopt;
  }
};

class NoOpener final : public UrlOpener {
 public:
  bool open(const std::string&, FailureHandler) override { return false; }
};

NoDialogs noDialogs;
NoOpener noOpener;
FileDialogs* currentDialogs = &noDialogs;
UrlOpener* currentOpener = &noOpener;

}  // namespace

FileDialogs& fileDialogs() { return *currentDialogs; }

FileDialogs* setFileDialogs(FileDialogs* dialogs) {
  FileDialogs* previous = currentDialogs;
  currentDialogs = dialogs ? dialogs : &noDialogs;
  return previous;
}

UrlOpener& urlOpener() { return *currentOpener; }

UrlOpener* setUrlOpener(UrlOpener* opener) {
  UrlOpener* previous = currentOpener;
  currentOpener = opener ? opener : &noOpener;
  return previous;
}

}  // namespace velmora::platform
