#pragma once
// The in-process server of a control library: the class factories of VELMORA_COM_SERVER plus
// the keys a host of controls expects (CLSID\{control}\Control, \MiscStatus, \Version,
// \ToolboxBitmap32, \TypeLib and the type library's own key), and the library's Qt message boxes
// and file dialogs. A control library lists its classes and expands VELMORA_CONTROL_SERVER once:
//
//   IUnknown* createControl() { platform::installQtServices(); return createThing(); }
//   const ComClassInfo kClasses[] = {{kClsidThing, "Thing Control", createControl}};
//   const ControlServerInfo kServer{kClsidThing, kLibidThing, "ThingPro", 0x12000, {}};
//   VELMORA_CONTROL_SERVER(kClasses, kServer)

#include <cstdint>
#include <span>

#include "com/com_server.h"

namespace velmora::platform {

struct ControlServerInfo {
  CLSID control;
  GUID typeLib;
  const char* typeLibName;  // the default value of TypeLib\{lib}\1.0
  std::uint32_t miscStatus;
  // Other classes of the library whose entries name the type library.
  std::span<const CLSID> otherClasses;
};

// Shows the library's boxes and dialogs with Qt (the library keeps its own copies of the
// process-wide services). Once per library; later calls do nothing.
void installQtServices();

// serverRegister, then the control's keys (SELFREG_E_CLASS when they cannot be written).
HRESULT controlServerRegister(std::span<const ComClassInfo> classes, const ControlServerInfo& info,
                              const void* anyAddressInLibrary);
// serverUnregister, then the type library's key (SELFREG_E_TYPELIB when it cannot go).
HRESULT controlServerUnregister(std::span<const ComClassInfo> classes,
                                const ControlServerInfo& info);

}  // namespace velmora::platform

#define VELMORA_CONTROL_SERVER(classes, info)                                                     \
  VELMORA_COM_SERVER_EXPORTS(classes,                                                             \
                             ::velmora::platform::controlServerRegister(                          \
                                 classes, info, reinterpret_cast<const void*>(&DllCanUnloadNow)), \
                             ::velmora::platform::controlServerUnregister(classes, info))
