#pragma once
// What a reference script of the peer tests prints: key=value lines, lists space separated.
// The script runs with the rectangle and points of the test appended as arguments.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace velmora::test {

struct ReferenceRect {
  int left, top, right, bottom;
};

// Runs `command` followed by the rectangle's four numbers and each point as X,Y; the key=value
// lines it prints.
template <typename Points>
std::map<std::string, std::string> referenceLines(std::string command, ReferenceRect rect,
                                                  const Points& points) {
  for (const int v : {rect.left, rect.top, rect.right, rect.bottom})
    command += " " + std::to_string(v);
  for (const auto& p : points) command += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
  const auto run = runTool(command);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::map<std::string, std::string> out;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The numbers of a space-separated list.
template <typename T>
std::vector<T> listNumbers(const std::string& text) {
  std::vector<T> out;
  std::istringstream in(text);
  for (T v; in >> v;) out.push_back(v);
  return out;
}

}  // namespace velmora::test
