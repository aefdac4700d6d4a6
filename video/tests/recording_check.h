#pragma once
// What a peer reads of a recording: gst-discoverer-1.0's duration of the file.

#include <regex>
#include <string>

#include "tool_runner.h"

namespace velmora::video::test {

// Seconds of video gst-discoverer-1.0 reads in `file`, or -1 with its output in `out`.
inline double discoveredSeconds(const std::string& file, std::string* out = nullptr) {
  velmora::test::ToolRun run =
      velmora::test::runTool("gst-discoverer-1.0 " + velmora::test::quoted(file));
  if (out) *out = run.out;
  std::smatch duration;
  if (run.exitCode != 0 || run.out.find("Audio Video Interleave (AVI)") == std::string::npos ||
      !std::regex_search(run.out, duration, std::regex(R"(Duration: (\d+):(\d\d):(\d\d\.\d+))")))
    return -1;
  return std::stod(duration[1]) * 3600 + std::stod(duration[2]) * 60 + std::stod(duration[3]);
}

}  // namespace velmora::video::test
