#pragma once
// File dialogs and opening a document or web address, behind small interfaces: programs install
// the Qt implementations, tests install fakes. Paths and texts are UTF-8.

#include <functional>
#include <optional>
#include <string>

namespace velmora::platform {

struct FileDialogOptions {
  std::string title;          // empty: the toolkit's default title
  std::string initialFolder;  // where the dialog opens; empty: the current folder
  std::string fileName;       // proposed file name (save) or preselected file (open)
  std::string filter;         // "Libraries (*.so *.dll);;All files (*)"; empty: all files
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen file's full path, or nullopt when the user cancels.
  virtual std::optional<std::string> getOpenFileName(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> getSaveFileName(const FileDialogOptions& options) = 0;
};

// Why an opener that had started could not open a document.
enum class OpenFailure {
  NotFound,   // the file does not exist
  NoProgram,  // no program on the desktop opens this kind of file
  Failed,     // anything else
};

class UrlOpener {
 public:
  using FailureHandler = std::function<void(OpenFailure)>;
  virtual ~UrlOpener() = default;
  // Opens a web address in the default browser, or a local file or folder in the program the
  // desktop associates with it. False when nothing could be started. When the desktop's opener
  // started but reports soon after that it could not open the document, `failed` is called
  // then, from the event loop.
  virtual bool open(const std::string& urlOrPath, FailureHandler failed) = 0;
  bool open(const std::string& urlOrPath) { return open(urlOrPath, {}); }
};

// Process-wide services, as the message sink. Until a program installs its own, the dialogs
// answer "cancelled" and the opener opens nothing.
FileDialogs& fileDialogs();
FileDialogs* setFileDialogs(FileDialogs* dialogs);  // not owned; nullptr restores the default
UrlOpener& urlOpener();
UrlOpener* setUrlOpener(UrlOpener* opener);  // not owned; nullptr restores the default

}  // namespace velmora::platform
