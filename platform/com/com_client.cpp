#include "com/com_client.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "core/registry.h"

namespace velmora::platform {
namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using PlainFn = HRESULT (*)();

thread_local std::string loadError;

struct Loaded {
  void* handle = nullptr;
  PlainFn canUnloadNow = nullptr;
};

// Recursive: a server may create other objects from inside DllGetClassObject.
std::recursive_mutex librariesMutex;
std::map<std::string, Loaded>& libraries() {
  static std::map<std::string, Loaded> loaded;
  return loaded;
}

void* openLibrary(const std::filesystem::path& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    loadError = why ? why : "cannot load " + path.string();
  }
  return handle;
}

HRESULT callExport(const std::filesystem::path& library, const char* name) {
  void* handle = openLibrary(library);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto fn = reinterpret_cast<PlainFn>(dlsym(handle, name));
  HRESULT hr = CO_E_ERRORINDLL;
  if (fn)
    hr = fn();
  else
    loadError = library.string() + " does not export " + name;
  dlclose(handle);
  return hr;
}

}  // namespace

const std::string& lastLoadError() { return loadError; }

HRESULT registerServer(const std::filesystem::path& library) {
  return callExport(library, "DllRegisterServer");
}

HRESULT unregisterServer(const std::filesystem::path& library) {
  return callExport(library, "DllUnregisterServer");
}

std::optional<std::filesystem::path> registeredServer(const CLSID& clsid) {
  try {
    Registry registry(RegistryRoot::ClassesRoot);
    if (!registry.openKeyReadOnly("\\CLSID\\" + formatGuid(clsid) + "\\InprocServer32"))
      return std::nullopt;
    if (registry.getDataType("") != RegistryValueType::String) return std::nullopt;
    std::string path = registry.readString("");
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
  } catch (const RegistryError& e) {
    loadError = e.what();
    return std::nullopt;
  }
}

HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto path = registeredServer(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;

  std::lock_guard lock(librariesMutex);
  auto& loaded = libraries();
  auto it = loaded.find(path->string());
  if (it == loaded.end()) {
    void* handle = openLibrary(*path);
    if (!handle) return CO_E_DLLNOTFOUND;
    Loaded entry{handle, reinterpret_cast<PlainFn>(dlsym(handle, "DllCanUnloadNow"))};
    it = loaded.emplace(path->string(), entry).first;
  }
  auto get = reinterpret_cast<GetClassObjectFn>(dlsym(it->second.handle, "DllGetClassObject"));
  if (!get || !it->second.canUnloadNow) {
    loadError = path->string() + " is not a component library";
    dlclose(it->second.handle);
    loaded.erase(it);
    return CO_E_ERRORINDLL;
  }
  return get(clsid, iid, object);
}

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(clsid, IClassFactory::kIid, factory.put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, object);
}

void freeUnusedLibraries() {
  std::lock_guard lock(librariesMutex);
  auto& loaded = libraries();
  for (auto it = loaded.begin(); it != loaded.end();) {
    if (it->second.canUnloadNow() == S_OK) {
      dlclose(it->second.handle);
      it = loaded.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velmora::platform
