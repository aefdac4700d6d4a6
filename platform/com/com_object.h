#pragma once
// Base of COM-style objects: reference counting (atomic), QueryInterface over the listed
// interfaces, and the module's object count that DllCanUnloadNow consults.
//
//   class Adder final : public ComObject<IAdder, INamed> { ... };
//
// A new object holds one reference, owned by its creator.

#include <atomic>
#include <cstdint>

#include "com/com_types.h"

namespace velmora::platform {

// Live objects plus server locks of this module (each shared library has its own count).
void moduleLock();
void moduleUnlock();
long moduleLockCount();

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() { moduleLock(); }
  virtual ~ComObject() { moduleUnlock(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::kIid)
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    else
      (void)(serves<First>(iid, object) || ... || serves<Rest>(iid, object));
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  template <class I>
  bool serves(const IID& iid, void** object) {
    if (iid != I::kIid) return false;
    *object = static_cast<I*>(this);
    return true;
  }

  std::atomic<uint32_t> refs_{1};
};

}  // namespace velmora::platform
