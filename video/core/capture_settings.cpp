/*
 * Loads and saves the capture settings INI file through platform::IniFile, and derives the
 * multi-frame timer interval from the frame rate.
 */
#include "core/capture_settings.h"

#include <cmath>
#include <filesystem>

#include "core/ini_file.h"

namespace velmora::video {
namespace {
constexpr const char* kFoot = "脚踏开关";
}

CaptureSettings LoadCaptureSettings(const std::string& path) {
  CaptureSettings s;
  std::error_code ec;
  // A missing file, or a failed existence check, returns the defaults without opening the file.
  if (!std::filesystem::exists(path, ec)) return s;
  platform::IniFile ini(path);
  s.port = ini.readString(kFoot, "串口", "COM1");
  s.triggerMs = ini.readInteger(kFoot, "触发时间", 200);
  s.function = ini.readInteger(kFoot, "功能", 0);
  s.imageLimit = ini.readInteger("采集图像", "最多允许采集", 100);
  s.framesPerShot = ini.readInteger(kFoot, "多帧/次", 10);
  s.resolution = ini.readInteger("视频", "分辨率", 0);
  // The limit read just above is always replaced here; with this key absent the limit becomes 100.
  s.imageLimit = ini.readInteger("采集", "采集数量", 100);
  s.frameRate = ini.readInteger("采集", "帧率", 25);
  if (s.imageLimit < 1) s.imageLimit = 1;
  if (s.frameRate < 1) s.frameRate = 25;
  if (s.triggerMs < 0) s.triggerMs = 0;
  return s;
}

void SaveCaptureSettings(const std::string& path, const CaptureSettings& s) {
  platform::IniFile ini(path);
  ini.writeString(kFoot, "串口", s.port);
  ini.writeInteger(kFoot, "触发时间", s.triggerMs);
  ini.writeInteger(kFoot, "功能", s.function);
  ini.writeInteger("视频", "分辨率", s.resolution);
  ini.writeInteger("采集", "帧率", s.frameRate);
}

int32_t multiFrameIntervalMs(int32_t frameRate) {
  if (frameRate <= 0) frameRate = 25;
  // Example: rate 25 gives 40 ms; rate 16 gives 62.5, which rounds to 62 under the default
  // rounding mode; rate 0 is taken as 25.
  return static_cast<int32_t>(std::nearbyint(1000.0 / frameRate));
}

}  // namespace velmora::video
