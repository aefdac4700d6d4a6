#pragma once
// What the host sets for the provider in the registry: HKEY_CURRENT_USER
// Software\Velmora\Tessaro, integer "MaxMessageMB", the largest message a peer may send in
// megabytes (MiB). Absent, unreadable or not positive: the default of 2 GiB.

#include <cstdint>

namespace velmora::network {

inline constexpr const char* kTessaroSettingsKey = "Software\\Velmora\\Tessaro";
inline constexpr const char* kMaxMessageMBValue = "MaxMessageMB";

// The provider's message cap in bytes.
uint64_t providerMaxMessageBytes();

}  // namespace velmora::network
