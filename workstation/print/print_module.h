#pragma once
// The print module libVelmoraPrint.so, which the program loads when printing is first asked for.
// It carries its own copies of the platform's process-wide services; its entry hands it the
// host's, asked at each use.

#include <string>

#include "core/desktop_services.h"
#include "core/message_sink.h"
#include "workstation/print/print_actions.h"

namespace velmora::workstation::print {

struct PrintModuleHost {
  platform::MessageSink& (*messageSink)();
  platform::FileDialogs& (*fileDialogs)();
  platform::UrlOpener& (*urlOpener)();
  const std::string& (*applicationTitle)();
};

// The module's one export: new actions (the caller deletes them) that show their messages and
// dialogs through `host`. Its name carries the version of PrintModuleHost, PrintWindow and
// PrintActions (raise it, here, in print_module.cpp and in print_module.map, with any change to
// them): a module of another version is refused, never called.
inline constexpr const char* kPrintModuleEntry = "velmora_print_actions_2";
using PrintModuleEntry = PrintActions*(const PrintModuleHost* host);

}  // namespace velmora::workstation::print
