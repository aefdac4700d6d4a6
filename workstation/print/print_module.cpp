// The print module's entry: the print actions, with the host's message boxes, file dialogs, URL
// opener and title in place of this library's own copies.
#include "print_module.h"

namespace velmora::workstation::print {
namespace {

// Empty until the entry below copies the host's accessors in; the forwarders call through it at
// each use, so they reach the host only after a successful entry.
PrintModuleHost host{};

// Asks the host for its sink at every message rather than keeping one, so whatever sink the host
// returns at that moment is used.
class HostSink final : public platform::MessageSink {
 public:
  platform::MessageAnswer show(const platform::Message& message) override {
    return host.messageSink().show(message);
  }
};

class HostDialogs final : public platform::FileDialogs {
 public:
  std::optional<std::string> getOpenFileName(const platform::FileDialogOptions& options) override {
    return host.fileDialogs().getOpenFileName(options);
  }
  std::optional<std::string> getSaveFileName(const platform::FileDialogOptions& options) override {
    return host.fileDialogs().getSaveFileName(options);
  }
};

class HostOpener final : public platform::UrlOpener {
 public:
  bool open(const std::string& urlOrPath, FailureHandler failed) override {
    return host.urlOpener().open(urlOrPath, std::move(failed));
  }
};

// Captions follow the host's title as it is when an action starts.
class HostActions final : public PrintActions {
 public:
  void printReport(PrintWindow& window) override {
    takeTitle();
    actions_->printReport(window);
  }
  void printWord(PrintWindow& window) override {
    takeTitle();
    actions_->printWord(window);
  }
  void editReportFormat(PrintWindow& window) override {
    takeTitle();
    actions_->editReportFormat(window);
  }

 private:
  static void takeTitle() { platform::setApplicationTitle(host.applicationTitle()); }
  std::unique_ptr<PrintActions> actions_ = makePrintActions();
};

}  // namespace
}  // namespace velmora::workstation::print

// extern "C" keeps the name unmangled so the loader finds it by kPrintModuleEntry; default
// visibility exports it from the shared object.
extern "C" __attribute__((visibility("default"))) velmora::workstation::print::PrintActions*
velmora_print_actions_2(const velmora::workstation::print::PrintModuleHost* from) {
  using namespace velmora::workstation::print;
  // Any missing accessor refuses the host: nothing is installed and the caller gets no actions.
  if (!from || !from->messageSink || !from->fileDialogs || !from->urlOpener ||
      !from->applicationTitle)
    return nullptr;
  // One forwarder of each kind serves every call; a later entry copies a new host over the old one
  // and installs the same forwarders.
  static HostSink sink;
  static HostDialogs dialogs;
  static HostOpener opener;
  host = *from;
  velmora::platform::setMessageSink(&sink);
  velmora::platform::setFileDialogs(&dialogs);
  velmora::platform::setUrlOpener(&opener);
  return new HostActions;
}
