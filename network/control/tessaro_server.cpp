// The exports of the TessaroPro library: the class factories of the network control and of the
// message object, and the four in-process server entry points. Registration adds the control's
// keys to its class entry and names the type library in both classes' entries.

#include "control/ttessaro.h"
#include "qt/control_server.h"

namespace velmora::network {
namespace {

IUnknown* createControl() {
  platform::installQtServices();
  return createTessaro();
}

const platform::ComClassInfo kClasses[] = {
    {kClsidTessaro, kTessaroClassName, createControl},
    {kClsidDicomMsg, kDicomMsgClassName, createDicomMsg},
};
const platform::CLSID kNamingTheLibrary[] = {kClsidDicomMsg};
const platform::ControlServerInfo kServer{kClsidTessaro, kLibidTessaroPro, "TessaroPro Library",
                                          kTessaroMiscStatus, kNamingTheLibrary};

}  // namespace
}  // namespace velmora::network

VELMORA_CONTROL_SERVER(velmora::network::kClasses, velmora::network::kServer)
