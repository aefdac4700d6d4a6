#pragma once
// The video source settings file "WdmConfig.ini" (INI, beside the program): the device and its
// choices as indexes into the device's lists. Key names are spelled as stored.

#include <cstdint>
#include <string>

namespace velmora::video {

struct WdmSettings {
  int32_t DevIndex = -1;
  int32_t VideoSize = -1;
  int32_t VideoInput = 0;
  int32_t VideoStandard = 0;
  int32_t Videocompresser = 0;
  int32_t Auciocompresser = 0;
  bool Redording = false;
  int32_t CompressType = 0;
  int32_t CompressMode = 1;
  int32_t RecordingSize = 0;
};

inline constexpr const char* kWdmSettingsFile = "WdmConfig.ini";

WdmSettings ReadWdmSettings(const std::string& path);
// Writes the ten values; other lines stay. Throws platform::IniFileError, the old file intact.
void WriteWdmSettings(const std::string& path, const WdmSettings& settings);

}  // namespace velmora::video
