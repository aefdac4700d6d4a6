/*
 * Splits text on a one-character separator by repeatedly cutting off the leading token;
 * SplitString calls NextToken until the text is used up.
 */
#include "core/utility.h"

namespace velmora::video {

std::string NextToken(std::string& text, char separator) {
  size_t at = text.find(separator);
  if (at == std::string::npos) {
    std::string token = std::move(text);
    text.clear();
    return token;
  }
  std::string token = text.substr(0, at);
  text.erase(0, at + 1);
  return token;
}

// Example: "a/b/" gives "a", "b", "" and "/a" gives "", "a"; an empty text gives an empty list.
void SplitString(std::string text, char separator, std::vector<std::string>& list) {
  list.clear();
  bool endsWithSeparator = !text.empty() && text.back() == separator;
  while (!text.empty()) list.push_back(NextToken(text, separator));
  if (endsWithSeparator) list.emplace_back();
}

}  // namespace velmora::video
