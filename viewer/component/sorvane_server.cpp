// The exports of the SorvanePro library: the class factory of the viewer control and the four
// in-process server entry points. Registration adds the control's keys to the class entry.

#include "qt/control_server.h"
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {
namespace {

platform::IUnknown* createControl() {
  platform::installQtServices();
  return createSorvane();
}

const platform::ComClassInfo kClasses[] = {{kClsidSorvane, kSorvaneClassName, createControl}};
const platform::ControlServerInfo kServer{
    kClsidSorvane, kLibidSorvanePro, "SorvanePro", kSorvaneMiscStatus, {}};

}  // namespace
}  // namespace velmora::viewer

VELMORA_CONTROL_SERVER(velmora::viewer::kClasses, velmora::viewer::kServer)
