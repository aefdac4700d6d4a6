/*
 * Serves the objects of an in-process library. serverGetClassObject finds the first ComClassInfo
 * with the requested class identifier and hands out a new ClassFactory, which calls the class's
 * create function and queries the requested interface. Every ComObject, factories included, raises
 * the module count while alive, and LockServer raises or lowers it. serverCanUnloadNow answers
 * S_OK only at zero. Registration writes, and unregistration deletes, each class's keys in the
 * classes hive.
 */
#include "com/com_server.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>

#include "core/registry.h"

namespace velmora::platform {
namespace {

// Counts factories too, since ClassFactory is a ComObject.
std::atomic<long> locks{0};

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(const ComClassInfo& info) : info_(info) {}

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before create is called, so no object is built.
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* created = nullptr;
    try {
      created = info_.create();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    // A null result from create is reported as out of memory.
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->QueryInterface(iid, object);
    // create hands over one reference, and a successful QueryInterface adds one (1 to 2). Release
    // drops the creator's (2 to 1), leaving the caller the only one. On failure the count falls to
    // 0 and the object is deleted.
    created->Release();
    return hr;
  }

  HRESULT LockServer(bool lock) override {
    lock ? moduleLock() : moduleUnlock();
    return S_OK;
  }

 private:
  // Refers into the caller's class list, which must outlive every factory.
  const ComClassInfo& info_;
};

std::string classKey(const CLSID& clsid) { return "\\CLSID\\" + formatGuid(clsid); }

}  // namespace

void moduleLock() { locks.fetch_add(1, std::memory_order_relaxed); }
void moduleUnlock() { locks.fetch_sub(1, std::memory_order_acq_rel); }
long moduleLockCount() { return locks.load(std::memory_order_acquire); }

HRESULT serverGetClassObject(std::span<const ComClassInfo> classes, const CLSID& clsid,
                             const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ComClassInfo& info : classes) {
    // The first matching entry wins; later duplicates are never reached.
    if (info.clsid != clsid) continue;
    // A failed allocation yields E_OUTOFMEMORY rather than an exception.
    ClassFactory* factory = new (std::nothrow) ClassFactory(info);
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT serverCanUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT serverRegister(std::span<const ComClassInfo> classes, const void* anyAddressInLibrary) {
  Dl_info where{};
  // dladdr names the shared object containing the address; the server macro passes
  // &DllCanUnloadNow.
  if (!dladdr(anyAddressInLibrary, &where) || !where.dli_fname) return SELFREG_E_CLASS;
  std::error_code ec;
  // The error-code overload reports failure through `ec` instead of throwing.
  std::filesystem::path library = std::filesystem::weakly_canonical(where.dli_fname, ec);
  if (ec) return SELFREG_E_CLASS;
  try {
    Registry registry(RegistryRoot::ClassesRoot);
    for (const ComClassInfo& info : classes) {
      // A failure stops the loop with SELFREG_E_CLASS, and classes written before it stay
      // registered.
      if (!registry.openKey(classKey(info.clsid), true)) return SELFREG_E_CLASS;
      // A null description is written as an empty default value.
      registry.writeString("", info.description ? info.description : "");
      if (!registry.openKey(classKey(info.clsid) + "\\InprocServer32", true))
        return SELFREG_E_CLASS;
      registry.writeString("", library.string());
      registry.writeString("ThreadingModel", "Apartment");
      registry.closeKey();
    }
  } catch (...) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT serverUnregister(std::span<const ComClassInfo> classes) {
  try {
    Registry registry(RegistryRoot::ClassesRoot);
    // Classes whose key is absent are skipped, so unregistering twice still answers S_OK.
    for (const ComClassInfo& info : classes)
      if (registry.keyExists(classKey(info.clsid)) && !registry.deleteKey(classKey(info.clsid)))
        return SELFREG_E_CLASS;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

}  // namespace velmora::platform
