/*
 * Reads and writes WdmSettings through platform::IniFile, one key per field, spread over the
 * VideoSource, VideoFormat, VideoRecord and AudioRecord sections. Each field uses the same section
 * and key in both functions, so renaming a key in one without the other splits what is written
 * from what is read.
 */
#include "core/wdm_settings.h"

#include "core/ini_file.h"

namespace velmora::video {

WdmSettings ReadWdmSettings(const std::string& path) {
  platform::IniFile ini(path);
  WdmSettings s;
  // Each default equals the field's initializer in WdmSettings, so a missing key leaves the field
  // as a default-constructed struct would have it; for example, DevIndex and VideoSize fall back
  // to -1 and CompressMode to 1.
  s.DevIndex = ini.readInteger("VideoSource", "DevIndex", -1);
  s.VideoSize = ini.readInteger("VideoFormat", "VideoSize", -1);
  s.VideoInput = ini.readInteger("VideoSource", "VideoInput", 0);
  s.VideoStandard = ini.readInteger("VideoFormat", "VideoStandard", 0);
  s.Videocompresser = ini.readInteger("VideoRecord", "Videocompresser", 0);
  s.Auciocompresser = ini.readInteger("AudioRecord", "Auciocompresser", 0);
  s.Redording = ini.readBool("AudioRecord", "Redording", false);
  s.CompressType = ini.readInteger("VideoRecord", "CompressType", 0);
  s.CompressMode = ini.readInteger("VideoRecord", "CompressMode", 1);
  s.RecordingSize = ini.readInteger("VideoRecord", "RecordingSize", 0);
  return s;
}

// Every field is written, defaults included, so after a save each of the ten keys is present.
void WriteWdmSettings(const std::string& path, const WdmSettings& s) {
  platform::IniFile ini(path);
  ini.writeInteger("VideoSource", "DevIndex", s.DevIndex);
  ini.writeInteger("VideoFormat", "VideoSize", s.VideoSize);
  ini.writeInteger("VideoSource", "VideoInput", s.VideoInput);
  ini.writeInteger("VideoFormat", "VideoStandard", s.VideoStandard);
  ini.writeInteger("VideoRecord", "Videocompresser", s.Videocompresser);
  ini.writeInteger("AudioRecord", "Auciocompresser", s.Auciocompresser);
  ini.writeBool("AudioRecord", "Redording", s.Redording);
  ini.writeInteger("VideoRecord", "CompressType", s.CompressType);
  ini.writeInteger("VideoRecord", "CompressMode", s.CompressMode);
  ini.writeInteger("VideoRecord", "RecordingSize", s.RecordingSize);
}

}  // namespace velmora::video
