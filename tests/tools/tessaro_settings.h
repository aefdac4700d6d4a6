#pragma once
// The user settings the network control's driver programs share.

#include <cstdint>

namespace velmora::tools {

// Blocking, 16 KiB PDUs, 30 s time-outs.
constexpr std::int32_t kDriverMaxPdu = 16384;
constexpr std::int32_t kDriverTimeout = 30;
constexpr const char16_t* kDriverImplementationUid =
    u"2.25.257306879604702867431986057763056646716";

}  // namespace velmora::tools
