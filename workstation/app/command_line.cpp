/*
 * Parses the command line in one pass from argv[1] and stops at the first refused argument, whose
 * message goes into CommandLine::error. The program's own options are matched exactly. Any other
 * argument is checked against the two lists of Qt's options; those are accepted, and their values
 * skipped, so QApplication can take them later. Anything that matches neither is refused, as an
 * unknown option when it begins with a dash and as an unexpected argument otherwise.
 */
#include "command_line.h"

#include <algorithm>
#include <string_view>

namespace velmora::workstation {

const char* const kUsage =
    "usage: VelmoraReport [--app-path DIR] [--init-db] [--snapshot PREFIX]\n"
    "The report workstation. The program folder is the executable's folder unless --app-path or\n"
    "VELMORA_APP_PATH names another.\n"
    "  --app-path DIR     the program folder\n"
    "  --init-db          creates the missing case and template databases (and RepImg/) in the\n"
    "                     program folder and an empty host database DICOMdb.mdb where it is\n"
    "                     looked for (HKLM Database Dir, else db/), then ends\n"
    "  --snapshot PREFIX  shows the first image of the handed-over study, writes\n"
    "                     PREFIX-window.png and PREFIX-viewer.png, then ends\n"
    "  -h, --help         prints this text\n"
    "Qt's standard options (-platform, -display, -style ...) are passed on to Qt.\n";

namespace {

// Qt's own options, which QApplication takes out of the line (with one dash or two).
constexpr std::string_view kQtWithValue[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "qwindowicon",
                                             "qwindowtitle",
                                             "display",
                                             "geometry",
                                             "title",
                                             "name",
                                             "style",
                                             "stylesheet",
                                             "session"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The name of a Qt option `arg` ("-style", "--style=fusion"), or empty.
std::string_view qtOptionName(std::string_view arg) {
  // A lone "-" or a word without a leading dash gives an empty name, which is in neither list.
  if (arg.size() < 2 || arg[0] != '-') return {};
  // "--style=fusion" loses "--" and is cut at '=', giving "style"; "-style" also gives "style".
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

template <std::size_t N>
bool contains(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Ends as soon as an error is set, so only the first fault is reported.
  for (int i = 1; i < argc && line.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves i past it. At the end of the line it
    // sets the error instead, which ends the loop.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        line.error = std::string(arg) + " needs a value";
        return;
      }
      // Taken whatever it looks like: "--app-path --init-db" sets appPath to "--init-db".
      into = argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--app-path") {
      value(line.appPath);
    } else if (arg == "--snapshot") {
      value(line.snapshot);
    } else if (arg == "--init-db") {
      line.initDb = true;
    } else if (const std::string_view qt = qtOptionName(arg); contains(kQtFlags, qt)) {
    } else if (contains(kQtWithValue, qt)) {
      // A value joined by '=' is part of the argument. Otherwise the next argument is skipped as
      // the value: "-style fusion" skips "fusion", while "-style" at the end of the line is
      // refused.
      if (arg.find('=') == std::string_view::npos && ++i >= argc)
        line.error = std::string(arg) + " needs a value";
    } else if (arg.substr(0, 1) == "-") {
      line.error = "unknown option " + std::string(arg);
    } else {
      // The program takes no positional arguments.
      line.error = "unexpected argument " + std::string(arg);
    }
  }
  return line;
}

}  // namespace velmora::workstation
