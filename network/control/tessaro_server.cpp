// The exports of the TessaroPro library: the class factories of the network control and of the
// message object, and the four in-process server entry points. Registration adds the control's
// keys to its class entry.

#include "com/com_server.h"
#include "control/ttessaro.h"
#include "core/registry.h"
#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"

namespace velmora::network {
namespace {

using platform::HRESULT;

// The library shows its boxes and dialogs with Qt.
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

IUnknown* createControl() {
  installServices();
  return createTessaro();
}

const platform::ComClassInfo kClasses[] = {
    {kClsidTessaro, kTessaroClassName, createControl},
    {kClsidDicomMsg, kDicomMsgClassName, createDicomMsg},
};

std::string typeLibKey() { return "\\TypeLib\\" + platform::formatGuid(kLibidTessaroPro); }

// The control entry's Control, MiscStatus, Version, ToolboxBitmap32 and TypeLib keys, both
// classes' TypeLib keys, and the type library's own key (version 1.0, locale 0x409).
bool registerLibraryKeys() {
  try {
    platform::Registry reg(platform::RegistryRoot::ClassesRoot);
    const std::string control = "\\CLSID\\" + platform::formatGuid(kClsidTessaro);
    if (!reg.openKeyReadOnly(control + "\\InprocServer32")) return false;
    const std::string library = reg.readString("");
    const std::pair<std::string, std::string> values[] = {
        {control + "\\Control", ""},
        {control + "\\MiscStatus", "0"},
        {control + "\\MiscStatus\\1", std::to_string(kTessaroMiscStatus)},
        {control + "\\Version", "1.0"},
        {control + "\\ToolboxBitmap32", library + ",1"},
        {control + "\\TypeLib", platform::formatGuid(kLibidTessaroPro)},
        {"\\CLSID\\" + platform::formatGuid(kClsidDicomMsg) + "\\TypeLib",
         platform::formatGuid(kLibidTessaroPro)},
        {typeLibKey() + "\\1.0", "TessaroPro Library"},
        {typeLibKey() + "\\1.0\\409", library},
    };
    for (const auto& [key, value] : values) {
      if (!reg.openKey(key, true)) return false;
      if (!value.empty()) reg.writeString("", value);
    }
    reg.closeKey();
    return true;
  } catch (...) {
    return false;
  }
}

bool unregisterTypeLib() {
  try {
    platform::Registry reg(platform::RegistryRoot::ClassesRoot);
    return !reg.keyExists(typeLibKey()) || reg.deleteKey(typeLibKey());
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace velmora::network

#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

VELMORA_EXPORT velmora::platform::HRESULT DllGetClassObject(const velmora::platform::CLSID& clsid,
                                                            const velmora::platform::IID& iid,
                                                            void** object) {
  return velmora::platform::serverGetClassObject(velmora::network::kClasses, clsid, iid, object);
}

VELMORA_EXPORT velmora::platform::HRESULT DllCanUnloadNow() {
  return velmora::platform::serverCanUnloadNow();
}

VELMORA_EXPORT velmora::platform::HRESULT DllRegisterServer() {
  const velmora::platform::HRESULT hr = velmora::platform::serverRegister(
      velmora::network::kClasses, reinterpret_cast<const void*>(&DllCanUnloadNow));
  if (velmora::platform::FAILED(hr)) return hr;
  return velmora::network::registerLibraryKeys() ? velmora::platform::S_OK
                                                 : velmora::platform::SELFREG_E_CLASS;
}

VELMORA_EXPORT velmora::platform::HRESULT DllUnregisterServer() {
  const velmora::platform::HRESULT hr =
      velmora::platform::serverUnregister(velmora::network::kClasses);
  if (velmora::platform::FAILED(hr)) return hr;
  return velmora::network::unregisterTypeLib() ? velmora::platform::S_OK
                                               : velmora::platform::SELFREG_E_TYPELIB;
}
