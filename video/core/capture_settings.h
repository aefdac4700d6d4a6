#pragma once
// The capture window's settings file "Vt220.cfd" (INI, GBK, in the base folder): the foot
// switch's port, delay and function, the resolution choice, the image limit and the frame rate.

#include <cstdint>
#include <string>

namespace velmora::video {

enum class FootFunction : int32_t { Still = 0, Record = 1, Freeze = 2, MultiFrame = 3 };

struct CaptureSettings {
  std::string port;            // 串口; "" until read (the port combo starts empty)
  int32_t triggerMs = 200;     // 触发时间
  int32_t function = 0;        // 功能, 0..3
  int32_t framesPerShot = 10;  // 多帧/次: read, no effect
  int32_t resolution = 0;      // 分辨率: index into kResolutions
  int32_t imageLimit = 100;    // 采集数量 (after 最多允许采集)
  int32_t frameRate = 25;      // 帧率
};

inline constexpr const char* kResolutions[] = {"768x576", "720x576", "640x480", "320x240"};
inline constexpr const char* kCaptureSettingsFile = "Vt220.cfd";

// The file's values over the defaults above. A missing file gives them unchanged (limit 100,
// rate 25); a limit below 1 becomes 1 and a rate below 1 becomes 25.
CaptureSettings LoadCaptureSettings(const std::string& path);

// Writes exactly 串口, 触发时间, 功能, 分辨率 and 帧率; every other line stays. Throws
// platform::IniFileError (the old file intact) when the file cannot be written.
void SaveCaptureSettings(const std::string& path, const CaptureSettings& settings);

// Multi-frame timer interval: 1000 / rate ms, nearest integer, halves to even.
int32_t multiFrameIntervalMs(int32_t frameRate);

}  // namespace velmora::video
