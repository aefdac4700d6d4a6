#pragma once
// Picture-quality properties over V4L2 controls. The control access is an interface so the
// mapping can be tested with a table of controls; the real one opens the device node.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/grabber.h"

namespace velmora::video {

struct V4l2Control {
  int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0, value = 0;
};

class V4l2ControlAccess {
 public:
  virtual ~V4l2ControlAccess() = default;
  virtual std::optional<V4l2Control> query(uint32_t id) = 0;
  virtual bool set(uint32_t id, int32_t value) = 0;
};

// The device node's controls (VIDIOC_QUERYCTRL, VIDIOC_G_CTRL, VIDIOC_S_CTRL). A node that cannot
// be opened offers no controls.
std::unique_ptr<V4l2ControlAccess> openV4l2Controls(const std::string& devicePath);

// A table of controls for tests.
class FakeV4l2Controls : public V4l2ControlAccess {
 public:
  std::map<uint32_t, V4l2Control> controls;
  std::optional<V4l2Control> query(uint32_t id) override;
  bool set(uint32_t id, int32_t value) override;
};

// The property's value control and its automatic switch (0 when it has none).
struct QualityControlIds {
  uint32_t value = 0;
  uint32_t automatic = 0;
};
QualityControlIds qualityControlIds(Quality property);

QualityProperty readQuality(V4l2ControlAccess& access, Quality property);
// Value clamped to the control's range; with `asDefault` the value is the control's default.
bool writeQuality(V4l2ControlAccess& access, Quality property, bool automatic, int value,
                  bool asDefault);

// /dev/video* nodes present, sorted; none is not an error.
std::vector<std::string> listVideoNodes(const std::string& devFolder = "/dev");

}  // namespace velmora::video
