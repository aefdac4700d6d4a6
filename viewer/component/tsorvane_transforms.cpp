// Members of the frame transforms: invert, flips and rotations.
#include "viewer/component/tsorvane.h"
#include "viewer/core/image_transforms.h"

namespace velmora::viewer {

// Each transform acts on the current image. There is no Res, so only a throw reaches the host.
HRESULT TSorvane::Invert() {
  return guarded([&] { viewer::Invert(*controller_); });
}
HRESULT TSorvane::FlipH() {
  return guarded([&] { viewer::FlipH(*controller_); });
}
HRESULT TSorvane::FlipV() {
  return guarded([&] { viewer::FlipV(*controller_); });
}
HRESULT TSorvane::CW180() {
  return guarded([&] { viewer::CW180(*controller_); });
}
HRESULT TSorvane::CW90() {
  return guarded([&] { viewer::CW90(*controller_); });
}
HRESULT TSorvane::CCW90() {
  return guarded([&] { viewer::CCW90(*controller_); });
}

}  // namespace velmora::viewer
