/*
 * Registers a control library's extra keys in HKEY_CLASSES_ROOT after the generic server
 * registration and removes the type library's key on unregistration. Failures are turned into
 * self-registration error codes. Installs the Qt message and file-dialog services once per library
 * through function-local statics.
 */
#include "qt/control_server.h"

#include <string>
#include <utility>
#include <vector>

#include "core/registry.h"
#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"

namespace velmora::platform {
namespace {

std::string typeLibKey(const ControlServerInfo& info) {
  return "\\TypeLib\\" + formatGuid(info.typeLib);
}

bool registerControlKeys(const ControlServerInfo& info) {
  try {
    Registry reg(RegistryRoot::ClassesRoot);
    const std::string control = "\\CLSID\\" + formatGuid(info.control);
    // The library path is read from InprocServer32's default value. That key must already exist,
    // since controlServerRegister runs serverRegister first; without it nothing is written.
    if (!reg.openKeyReadOnly(control + "\\InprocServer32")) return false;
    const std::string library = reg.readString("");
    const std::string lib = formatGuid(info.typeLib);
    std::vector<std::pair<std::string, std::string>> values = {
        {control + "\\Control", ""},
        {control + "\\MiscStatus", "0"},
        {control + "\\MiscStatus\\1", std::to_string(info.miscStatus)},
        {control + "\\Version", "1.0"},
        {control + "\\ToolboxBitmap32", library + ",1"},
        {control + "\\TypeLib", lib},
    };
    for (const CLSID& other : info.otherClasses)
      values.emplace_back("\\CLSID\\" + formatGuid(other) + "\\TypeLib", lib);
    values.emplace_back(typeLibKey(info) + "\\1.0", info.typeLibName);
    values.emplace_back(typeLibKey(info) + "\\1.0\\409", library);
    // Each key path starts with "\", so it is opened from the root and created with its parents.
    // An empty value, as for Control, leaves the default value unset. The first failure returns
    // false, and keys already written stay.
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

bool unregisterTypeLib(const ControlServerInfo& info) {
  try {
    Registry reg(RegistryRoot::ClassesRoot);
    // A missing key counts as success, so unregistering twice does not fail.
    return !reg.keyExists(typeLibKey(info)) || reg.deleteKey(typeLibKey(info));
  } catch (...) {
    return false;
  }
}

}  // namespace

void installQtServices() {
  static QtMessageSink sink;
  static QtFileDialogs dialogs;
  // Static initialisation runs the lambda once even when first calls race, so the services are set
  // once and point at objects that live until exit.
  static const bool installed = [] {
    setMessageSink(&sink);
    setFileDialogs(&dialogs);
    return true;
  }();
  (void)installed;
}

HRESULT controlServerRegister(std::span<const ComClassInfo> classes, const ControlServerInfo& info,
                              const void* anyAddressInLibrary) {
  const HRESULT hr = serverRegister(classes, anyAddressInLibrary);
  if (FAILED(hr)) return hr;
  return registerControlKeys(info) ? S_OK : SELFREG_E_CLASS;
}

HRESULT controlServerUnregister(std::span<const ComClassInfo> classes,
                                const ControlServerInfo& info) {
  const HRESULT hr = serverUnregister(classes);
  if (FAILED(hr)) return hr;
  return unregisterTypeLib(info) ? S_OK : SELFREG_E_TYPELIB;
}

}  // namespace velmora::platform
