#pragma once
// The in-process server side: a library lists its classes and expands VELMORA_COM_SERVER once;
// that defines the four exports with C linkage. Link the library with velmora_com_server(TARGET)
// (CMake) so that they are the only symbols it exports.
//
//   IUnknown* createAdder() { return static_cast<IAdder*>(new Adder); }
//   const ComClassInfo kClasses[] = {{kAdderClassId, "Velmora Adder", createAdder}};
//   VELMORA_COM_SERVER(kClasses)

#include <span>

#include "com/com_object.h"
#include "com/com_types.h"

namespace velmora::platform {

struct ComClassInfo {
  CLSID clsid;
  const char* description;
  // A new object holding one reference; may throw (reported as E_OUTOFMEMORY or E_FAIL).
  IUnknown* (*create)();
};

HRESULT serverGetClassObject(std::span<const ComClassInfo> classes, const CLSID& clsid,
                             const IID& iid, void** object);
HRESULT serverCanUnloadNow();
// Writes CLSID\{clsid} (description) and CLSID\{clsid}\InprocServer32 (the path of the library
// holding `anyAddressInLibrary`) into the classes hive. SELFREG_E_CLASS when it cannot.
HRESULT serverRegister(std::span<const ComClassInfo> classes, const void* anyAddressInLibrary);
HRESULT serverUnregister(std::span<const ComClassInfo> classes);

}  // namespace velmora::platform

// The four exported entry points; `registerCall` and `unregisterCall` are the expressions that
// DllRegisterServer and DllUnregisterServer answer (they may name DllCanUnloadNow).
#define VELMORA_COM_SERVER_EXPORTS(classes, registerCall, unregisterCall)                         \
  extern "C" __attribute__((visibility("default"))) ::velmora::platform::HRESULT                  \
  DllGetClassObject(const ::velmora::platform::CLSID& clsid, const ::velmora::platform::IID& iid, \
                    void** object) {                                                              \
    return ::velmora::platform::serverGetClassObject(classes, clsid, iid, object);                \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::velmora::platform::HRESULT                  \
  DllCanUnloadNow() {                                                                             \
    return ::velmora::platform::serverCanUnloadNow();                                             \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::velmora::platform::HRESULT                  \
  DllRegisterServer() {                                                                           \
    return registerCall;                                                                          \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::velmora::platform::HRESULT                  \
  DllUnregisterServer() {                                                                         \
    return unregisterCall;                                                                        \
  }

#define VELMORA_COM_SERVER(classes)                                                         \
  VELMORA_COM_SERVER_EXPORTS(classes,                                                       \
                             ::velmora::platform::serverRegister(                           \
                                 classes, reinterpret_cast<const void*>(&DllCanUnloadNow)), \
                             ::velmora::platform::serverUnregister(classes))
