#pragma once
// The check the config.xml fuzz target runs on every input and the replay test runs on every
// stored input: whatever the store loads, it saves to a file that loads again, and once saved a
// reload and save gives the same bytes; a crop rectangle written into it and saved reads back.

#include <string>
#include <string_view>

namespace velmora::video::fuzz {

// "" when the store behaves; otherwise what went wrong. `folder` is a scratch folder.
std::string checkConfigXmlRoundTrip(std::string_view bytes, const std::string& folder);

}  // namespace velmora::video::fuzz
