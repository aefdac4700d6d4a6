#pragma once
// String helpers of the settings store.

#include <string>
#include <vector>

namespace velmora::video {

// The text before the first separator; `text` loses it and the separator. Without a separator
// the whole text is the token and `text` becomes empty.
std::string NextToken(std::string& text, char separator);

// `list` := the NextToken results until the text is empty, plus one empty entry when the text
// ended with the separator.
void SplitString(std::string text, char separator, std::vector<std::string>& list);

}  // namespace velmora::video
