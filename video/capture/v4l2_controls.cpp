/*
 * Connects picture-quality properties to a device's V4L2 controls. qualityControlIds maps each
 * property to a value control and an optional automatic switch, where a zero id means there is no
 * such control. readQuality and writeQuality go only through the V4l2ControlAccess interface:
 * DeviceControls serves it with ioctls on an opened device node, and FakeV4l2Controls serves it
 * from its controls map. listVideoNodes finds numbered video nodes in a device folder.
 */
#include "capture/v4l2_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace velmora::video {
namespace {

class DeviceControls : public V4l2ControlAccess {
 public:
  // The node is opened once, here. If the open fails, fd_ stays negative, so every query returns
  // nothing and every set fails, and the device simply offers no controls.
  explicit DeviceControls(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~DeviceControls() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::optional<V4l2Control> query(uint32_t id) override {
    if (fd_ < 0) return std::nullopt;
    v4l2_queryctrl q{};
    q.id = id;
    // A control the driver marks disabled is reported the same as one it does not know.
    if (::ioctl(fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
      return std::nullopt;
    v4l2_control c{};
    c.id = id;
    if (::ioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return std::nullopt;
    // A reported step of 0 is raised to 1, so the step passed on is always at least 1.
    return V4l2Control{q.minimum, q.maximum, q.step > 0 ? q.step : 1, q.default_value, c.value};
  }
  bool set(uint32_t id, int32_t value) override {
    if (fd_ < 0) return false;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return ::ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<V4l2ControlAccess> openV4l2Controls(const std::string& devicePath) {
  return std::make_unique<DeviceControls>(devicePath);
}

std::optional<V4l2Control> FakeV4l2Controls::query(uint32_t id) {
  auto it = controls.find(id);
  if (it == controls.end()) return std::nullopt;
  return it->second;
}

bool FakeV4l2Controls::set(uint32_t id, int32_t value) {
  auto it = controls.find(id);
  if (it == controls.end()) return false;
  it->second.value = value;
  return true;
}

QualityControlIds qualityControlIds(Quality property) {
  switch (property) {
    case Quality::Brightness:
      return {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS};
    case Quality::Contrast:
      return {V4L2_CID_CONTRAST, 0};
    case Quality::Hue:
      return {V4L2_CID_HUE, V4L2_CID_HUE_AUTO};
    case Quality::Saturation:
      return {V4L2_CID_SATURATION, 0};
    case Quality::Sharpness:
      return {V4L2_CID_SHARPNESS, 0};
    case Quality::Gamma:
      return {V4L2_CID_GAMMA, 0};
    case Quality::ColorEnable:
      return {0, 0};  // V4L2 has no colour switch of this kind
    case Quality::WhiteBalance:
      return {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE};
    case Quality::BacklightCompensation:
      return {V4L2_CID_BACKLIGHT_COMPENSATION, 0};
    case Quality::Gain:
      return {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN};
  }
  return {};
}

QualityProperty readQuality(V4l2ControlAccess& access, Quality property) {
  QualityProperty out;
  QualityControlIds ids = qualityControlIds(property);
  // A zero value id, as for ColorEnable, leaves offered false.
  if (!ids.value) return out;
  std::optional<V4l2Control> value = access.query(ids.value);
  if (!value) return out;
  out.offered = true;
  out.minimum = value->minimum;
  out.maximum = value->maximum;
  out.step = value->step;
  out.value = value->value;
  out.defaultValue = value->defaultValue;
  if (ids.automatic) {
    // The automatic switch is optional: without it, the property is still offered, but
    // automaticOffered stays false.
    if (std::optional<V4l2Control> automatic = access.query(ids.automatic)) {
      out.automaticOffered = true;
      out.automatic = automatic->value != 0;
    }
  }
  return out;
}

bool writeQuality(V4l2ControlAccess& access, Quality property, bool automatic, int value,
                  bool asDefault) {
  QualityControlIds ids = qualityControlIds(property);
  if (!ids.value) return false;
  std::optional<V4l2Control> control = access.query(ids.value);
  if (!control) return false;
  bool ok = true;
  // The switch is written only when the device answers for it. Choosing manual sets it to 0 before
  // the manual value is written.
  if (ids.automatic && access.query(ids.automatic))
    ok = access.set(ids.automatic, automatic ? 1 : 0);
  // In automatic mode no value is written. Otherwise the value is clamped to the control's range:
  // with a range of 0..255, a value of 300 becomes 255. asDefault writes the default and ignores
  // value.
  if (!automatic) {
    int32_t v = asDefault ? control->defaultValue
                          : std::clamp<int32_t>(value, control->minimum, control->maximum);
    // set runs first, so the value is written even when the switch write failed, and either
    // failure makes the result false.
    ok = access.set(ids.value, v) && ok;
  }
  return ok;
}

std::vector<std::string> listVideoNodes(const std::string& devFolder) {
  std::vector<std::string> nodes;
  std::error_code ec;
  // An error opening or iterating the folder ends the loop, keeping what was found so far; a
  // missing folder gives an empty list.
  for (std::filesystem::directory_iterator it(devFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Only "video" followed by one or more digits matches, such as video0 or video12, but not a
    // bare "video".
    if (name.rfind("video", 0) == 0 && name.size() > 5 &&
        std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      nodes.push_back(it->path().string());
  }
  // The sort is by text, so video10 comes before video2.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

}  // namespace velmora::video
