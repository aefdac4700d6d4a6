/*
 * Builds still file names from the local time, picks a name that no file uses yet, and lists image
 * files under a folder. freeStillPath joins stillName's name to the folder with joinPath and steps
 * forward a millisecond at a time while the path exists. ListFiles walks folders recursively, with
 * joinPath building the paths.
 */
#include "core/still_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace velmora::video {

LocalStamp localStampNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  LocalStamp stamp;
  stamp.year = tm.tm_year + 1900;
  stamp.month = tm.tm_mon + 1;
  stamp.day = tm.tm_mday;
  stamp.hour = tm.tm_hour;
  stamp.minute = tm.tm_min;
  stamp.second = tm.tm_sec;
  // The milliseconds come from the same clock reading as the seconds, so they match the stamp.
  stamp.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return stamp;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string base = folder;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  if (base == "/") return "/" + name;
  return base + "/" + name;
}

std::string stillName(const LocalStamp& s) {
  char text[32];
  // Each field is taken modulo its width, which keeps the name at 20 characters: C, two digits
  // each from year to second, three for milliseconds, then .jpg.
  std::snprintf(text, sizeof text, "C%02d%02d%02d%02d%02d%02d%03d.jpg", s.year % 100, s.month % 100,
                s.day % 100, s.hour % 100, s.minute % 100, s.second % 100, s.millisecond % 1000);
  return text;
}

std::string freeStillPath(const std::string& folder, LocalStamp stamp) {
  std::tm tm{};
  tm.tm_year = stamp.year - 1900;
  tm.tm_mon = stamp.month - 1;
  tm.tm_mday = stamp.day;
  tm.tm_hour = stamp.hour;
  tm.tm_min = stamp.minute;
  tm.tm_sec = stamp.second;
  // mktime below carries an overflowing second into the next minute, hour or day; -1 lets it work
  // out daylight saving itself.
  tm.tm_isdst = -1;
  for (int tries = 0; tries < 100000; ++tries) {
    std::string path = joinPath(folder, stillName(stamp));
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return path;
    if (++stamp.millisecond == 1000) {
      stamp.millisecond = 0;
      ++tm.tm_sec;
      std::time_t t = std::mktime(&tm);
      localtime_r(&t, &tm);
      stamp = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    }
  }
  // After 100000 names already taken, the next one is returned without being checked.
  return joinPath(folder, stillName(stamp));
}

namespace {

std::string trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

void listInto(const std::string& folder, const std::string& mask, const std::string& exclusion,
              bool withFolder, std::vector<std::string>& names) {
  std::string prefix = withFolder ? joinPath(folder, "") : std::string();
  std::string excluded = trimmed(exclusion);
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code ec;
  // A folder that cannot be read, or an error midway, ends the listing quietly with what was
  // gathered so far.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // Sorting by name makes the order independent of the file system.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    // FNM_PERIOD keeps names with a leading dot out unless the mask starts with a dot;
    // FNM_CASEFOLD ignores case.
    if (fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD | FNM_CASEFOLD) != 0) continue;
    if (!excluded.empty() && name.find(excluded) != std::string::npos) continue;
    if (name.find("bz") != std::string::npos) continue;
    std::error_code dirError;
    // Folders whose names pass the filters are searched too, with "C" as their exclusion. Symbolic
    // links to folders are listed as entries rather than followed.
    if (entry.is_directory(dirError) && !entry.is_symlink(dirError))
      listInto(joinPath(folder, name), mask, "C", withFolder, names);
    else
      names.push_back(prefix + name);
  }
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask,
                                   const std::string& exclusion, bool withFolder) {
  std::vector<std::string> names;
  listInto(folder, mask, exclusion, withFolder, names);
  return names;
}

}  // namespace velmora::video
