/*
 * Reads the provider's message cap from the current user's registry settings. A missing key, a
 * value that is not an integer or not positive, or a read that throws gives the default.
 */
#include "control/provider_settings.h"

#include <exception>

#include "assoc/scp_association.h"
#include "core/registry.h"

namespace velmora::network {

uint64_t providerMaxMessageBytes() {
  try {
    platform::Registry registry(platform::RegistryRoot::CurrentUser);
    if (registry.openKeyReadOnly(kTessaroSettingsKey) &&
        registry.getDataType(kMaxMessageMBValue) == platform::RegistryValueType::Integer) {
      const int32_t megabytes = registry.readInteger(kMaxMessageMBValue);
      // Widened before the shift, so 64 gives 67108864 bytes.
      if (megabytes > 0) return uint64_t(megabytes) << 20;
    }
  } catch (const std::exception&) {
    // An unreadable hive: the default.
  }
  return kDefaultMaxMessageBytes;
}

}  // namespace velmora::network
