// The exports of the SorvanePro library: the class factory of the viewer control and the four
// in-process server entry points. Registration adds the control's keys to the class entry.

#include "com/com_server.h"
#include "core/registry.h"
#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {
namespace {

using platform::HRESULT;

// The library keeps its own copies of the process-wide services: show its boxes and dialogs
// with Qt.
void installServices() {
  static platform::QtMessageSink sink;
  static platform::QtFileDialogs dialogs;
  static const bool installed = [] {
    platform::setMessageSink(&sink);
    platform::setFileDialogs(&dialogs);
    return true;
  }();
  (void)installed;
}

platform::IUnknown* createControl() {
  installServices();
  return createSorvane();
}

const platform::ComClassInfo kClasses[] = {{kClsidSorvane, kSorvaneClassName, createControl}};

std::string typeLibKey() { return "\\TypeLib\\" + platform::formatGuid(kLibidSorvanePro); }

bool unregisterTypeLib() {
  try {
    platform::Registry registry(platform::RegistryRoot::ClassesRoot);
    return !registry.keyExists(typeLibKey()) || registry.deleteKey(typeLibKey());
  } catch (...) {
    return false;
  }
}

// CLSID\{...}\Control, \MiscStatus (default "0", aspect 1 the control's status bits),
// \Version, \ToolboxBitmap32 and \TypeLib, and the type library's own key (version 1.0, locale
// 0x409), as a host of controls expects them.
bool registerControlKeys() {
  try {
    platform::Registry registry(platform::RegistryRoot::ClassesRoot);
    const std::string key = "\\CLSID\\" + platform::formatGuid(kClsidSorvane);
    if (!registry.openKey(key + "\\Control", true)) return false;
    if (!registry.openKey(key + "\\MiscStatus", true)) return false;
    registry.writeString("", "0");
    if (!registry.openKey(key + "\\MiscStatus\\1", true)) return false;
    registry.writeString("", std::to_string(kSorvaneMiscStatus));
    if (!registry.openKey(key + "\\Version", true)) return false;
    registry.writeString("", "1.0");
    // The toolbox bitmap (resource 1 of the library) and the type library.
    if (!registry.openKeyReadOnly(key + "\\InprocServer32")) return false;
    const std::string library = registry.readString("");
    if (!registry.openKey(key + "\\ToolboxBitmap32", true)) return false;
    registry.writeString("", library + ",1");
    if (!registry.openKey(key + "\\TypeLib", true)) return false;
    registry.writeString("", platform::formatGuid(kLibidSorvanePro));
    if (!registry.openKey(typeLibKey() + "\\1.0", true)) return false;
    registry.writeString("", "SorvanePro");
    if (!registry.openKey(typeLibKey() + "\\1.0\\409", true)) return false;
    registry.writeString("", library);
    registry.closeKey();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace velmora::viewer

#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

VELMORA_EXPORT velmora::platform::HRESULT DllGetClassObject(const velmora::platform::CLSID& clsid,
                                                            const velmora::platform::IID& iid,
                                                            void** object) {
  return velmora::platform::serverGetClassObject(velmora::viewer::kClasses, clsid, iid, object);
}

VELMORA_EXPORT velmora::platform::HRESULT DllCanUnloadNow() {
  return velmora::platform::serverCanUnloadNow();
}

VELMORA_EXPORT velmora::platform::HRESULT DllRegisterServer() {
  const velmora::platform::HRESULT hr = velmora::platform::serverRegister(
      velmora::viewer::kClasses, reinterpret_cast<const void*>(&DllCanUnloadNow));
  if (velmora::platform::FAILED(hr)) return hr;
  return velmora::viewer::registerControlKeys() ? velmora::platform::S_OK
                                                : velmora::platform::SELFREG_E_CLASS;
}

VELMORA_EXPORT velmora::platform::HRESULT DllUnregisterServer() {
  const velmora::platform::HRESULT hr =
      velmora::platform::serverUnregister(velmora::viewer::kClasses);
  if (velmora::platform::FAILED(hr)) return hr;
  return velmora::viewer::unregisterTypeLib() ? velmora::platform::S_OK
                                              : velmora::platform::SELFREG_E_TYPELIB;
}
