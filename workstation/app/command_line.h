#pragma once
// VelmoraReport's command line, read before any window or display is opened: the program's own
// options, Qt's standard options passed through, anything else refused with the usage.

#include <string>

namespace velmora::workstation {

struct CommandLine {
  std::string appPath;   // --app-path DIR
  std::string snapshot;  // --snapshot PREFIX
  bool initDb = false;   // --init-db
  bool help = false;     // --help, -h
  std::string error;     // what was refused; empty when the line is good
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints (and a refused line is answered with).
extern const char* const kUsage;

}  // namespace velmora::workstation
