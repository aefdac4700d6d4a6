#pragma once
// The host side: registering a server library and creating objects by class identifier through
// the classes hive (dlopen, DllGetClassObject, IClassFactory::CreateInstance). Libraries stay
// loaded until freeUnusedLibraries() finds that they can go.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "com/com_types.h"

namespace velmora::platform {

// Loads the library and calls its DllRegisterServer / DllUnregisterServer (as regsvr32 does).
HRESULT registerServer(const std::filesystem::path& library);
HRESULT unregisterServer(const std::filesystem::path& library);

// The library registered for `clsid`, if any.
std::optional<std::filesystem::path> registeredServer(const CLSID& clsid);

// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_DLLNOTFOUND when its library cannot
// be loaded, CO_E_ERRORINDLL when it lacks the exports; otherwise the server's own result.
HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** object);
HRESULT createInstance(const CLSID& clsid, const IID& iid, void** object);

// Unloads every library loaded here whose DllCanUnloadNow answers S_OK.
void freeUnusedLibraries();

// Why the last failed load on this thread failed (the loader's message), for error reports.
const std::string& lastLoadError();

// Owns one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

  template <class U>
  HRESULT queryInterface(ComPtr<U>& out) const {
    return p_ ? p_->QueryInterface(U::kIid, out.put()) : E_POINTER;
  }

 private:
  T* p_ = nullptr;
};

template <class T>
HRESULT createInstance(const CLSID& clsid, ComPtr<T>& out) {
  return createInstance(clsid, T::kIid, out.put());
}

}  // namespace velmora::platform
