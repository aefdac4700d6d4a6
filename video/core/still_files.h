#pragma once
// Names and listing of the stills in the image folder.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velmora::video {

// Local time to the millisecond.
struct LocalStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalStamp localStampNow();

// `folder` joined with `name` by exactly one "/" (a trailing "/" or "\" of the folder is used).
std::string joinPath(const std::string& folder, const std::string& name);

// "C" + YYMMDDHHMMSSZZZ + ".jpg".
std::string stillName(const LocalStamp& stamp);
// The still's full name in `folder`; when a file of that name exists the milliseconds advance
// (wrapping into the next second) until the name is free, so no still replaces another.
std::string freeStillPath(const std::string& folder, LocalStamp stamp);

// Names in `folder` matching `mask` (shell pattern), without "." and "..", without names holding
// the trimmed `exclusion` (if any) or "bz"; a matching folder is listed recursively with the
// exclusion "C". Names carry `folder` when `withFolder` is set. Sorted by name within a folder.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask,
                                   const std::string& exclusion, bool withFolder);

}  // namespace velmora::video
