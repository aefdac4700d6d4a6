#pragma once
// Test doubles of the file dialogs and the URL opener: they record each request and answer from
// a script (an empty optional is "cancelled").

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop_services.h"

namespace velmora::platform {

class FakeFileDialogs : public FileDialogs {
 public:
  enum class Kind { Open, Save };
  struct Request {
    Kind kind;
    FileDialogOptions options;
  };

  std::optional<std::string> getOpenFileName(const FileDialogOptions& options) override {
    return answer(Kind::Open, options);
  }
  std::optional<std::string> getSaveFileName(const FileDialogOptions& options) override {
    return answer(Kind::Save, options);
  }

  // Queued answers; when none is left the dialog is cancelled.
  void scriptAnswer(std::optional<std::string> path) { script_.push_back(std::move(path)); }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  std::optional<std::string> answer(Kind kind, const FileDialogOptions& options) {
    requests_.push_back(Request{kind, options});
    if (script_.empty()) return std::nullopt;
    auto path = std::move(script_.front());
    script_.pop_front();
    return path;
  }

  std::vector<Request> requests_;
  std::deque<std::optional<std::string>> script_;
};

class FakeUrlOpener : public UrlOpener {
 public:
  using UrlOpener::open;
  bool open(const std::string& urlOrPath, FailureHandler failed) override {
    opened_.push_back(urlOrPath);
    if (result_ && failure_ && failed)
      pending_.push_back([failed, why = *failure_] { failed(why); });
    return result_;
  }
  void setResult(bool result) { result_ = result; }
  // Every later open starts and then fails for `why` (nullopt: opens).
  void setLaterFailure(std::optional<OpenFailure> why) { failure_ = why; }
  // Reports the failures of the opens so far, as the desktop's opener would once it has exited.
  void reportFailures() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& report : pending) report();
  }
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
  bool result_ = true;
  std::optional<OpenFailure> failure_;
  std::vector<std::function<void()>> pending_;
};

// Installs the doubles for the lifetime of the guard and restores what was there before.
class ScopedDesktopServices {
 public:
  ScopedDesktopServices(FileDialogs& dialogs, UrlOpener& opener)
      : previousDialogs_(setFileDialogs(&dialogs)), previousOpener_(setUrlOpener(&opener)) {}
  ~ScopedDesktopServices() {
    setFileDialogs(previousDialogs_);
    setUrlOpener(previousOpener_);
  }
  ScopedDesktopServices(const ScopedDesktopServices&) = delete;
  ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

 private:
  FileDialogs* previousDialogs_;
  UrlOpener* previousOpener_;
};

}  // namespace velmora::platform
