/*
 * Resolves a class identifier to a library path through the InprocServer32 default value in the
 * classes hive. It then loads that library once per path into a process-wide map and calls its
 * DllGetClassObject. createInstance adds a factory step on top. freeUnusedLibraries drops map
 * entries whose DllCanUnloadNow answers S_OK. Failures leave their message in a per-thread string.
 */
#include "com/com_client.h"

#include <map>
#include <mutex>
#include <optional>

#include "core/registry.h"
#include "core/shared_library.h"

namespace velmora::platform {
namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using PlainFn = HRESULT (*)();

// Per thread, and only written on failure; a later success does not clear it.
thread_local std::string loadError;

struct Loaded {
  SharedLibrary library;
  PlainFn canUnloadNow = nullptr;
};

// Recursive: a server may create other objects from inside DllGetClassObject.
std::recursive_mutex librariesMutex;
// Function-local static, so the map is built on first use.
std::map<std::string, Loaded>& libraries() {
  static std::map<std::string, Loaded> loaded;
  return loaded;
}

std::optional<SharedLibrary> openLibrary(const std::filesystem::path& path) {
  Result<SharedLibrary> opened = SharedLibrary::open(path);
  if (!opened.succeeded()) {
    loadError = opened.reason();
    return std::nullopt;
  }
  return std::move(*opened);
}

// The library handle here is local and never enters the map that getClassObject caches.
HRESULT callExport(const std::filesystem::path& library, const char* name) {
  std::optional<SharedLibrary> opened = openLibrary(library);
  if (!opened) return CO_E_DLLNOTFOUND;
  auto fn = opened->function<HRESULT()>(name);
  if (!fn) {
    loadError = library.string() + " does not export " + name;
    return CO_E_ERRORINDLL;
  }
  return fn();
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
    // A missing key, a non-string default value or an empty path all yield nullopt. Only a thrown
    // RegistryError records a message.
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
  // The registry lookup runs before the lock is taken.
  auto path = registeredServer(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;

  std::lock_guard lock(librariesMutex);
  auto& loaded = libraries();
  // Keyed by path, so several classes served by one library share one loaded entry.
  auto it = loaded.find(path->string());
  if (it == loaded.end()) {
    std::optional<SharedLibrary> library = openLibrary(*path);
    if (!library) return CO_E_DLLNOTFOUND;
    // May come back null; that case is handled after insertion, below.
    auto canUnloadNow = library->function<HRESULT()>("DllCanUnloadNow");
    it = loaded.emplace(path->string(), Loaded{std::move(*library), canUnloadNow}).first;
  }
  auto get = reinterpret_cast<GetClassObjectFn>(it->second.library.symbol("DllGetClassObject"));
  // Erasing here keeps the invariant that every entry left in the map has a non-null canUnloadNow,
  // which freeUnusedLibraries calls without checking.
  if (!get || !it->second.canUnloadNow) {
    loadError = path->string() + " is not a component library";
    loaded.erase(it);
    return CO_E_ERRORINDLL;
  }
  // Called with the lock held; the recursive mutex lets the server re-enter getClassObject on this
  // thread.
  return get(clsid, iid, object);
}

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  // The factory reference is released when `factory` leaves scope, after CreateInstance has run.
  // The null outer means no aggregation.
  HRESULT hr = getClassObject(clsid, IClassFactory::kIid, factory.put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, object);
}

void freeUnusedLibraries() {
  std::lock_guard lock(librariesMutex);
  auto& loaded = libraries();
  for (auto it = loaded.begin(); it != loaded.end();) {
    if (it->second.canUnloadNow() == S_OK) {
      // erase returns the next iterator, so no element is skipped.
      it = loaded.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velmora::platform
