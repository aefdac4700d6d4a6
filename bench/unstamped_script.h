// A schema script without its version stamp: it then runs at every open, as before the stamp.
#pragma once

#include <string>

namespace velmora::bench {

inline std::string withoutStamp(const char* script) {
  std::string text = script;
  if (const size_t stamp = text.find("PRAGMA user_version"); stamp != std::string::npos)
    text.erase(stamp);
  return text;
}

}  // namespace velmora::bench
