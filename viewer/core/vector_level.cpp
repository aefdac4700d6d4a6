/*
 * Decides which vector instruction sets the row kernels may use by combining processor detection,
 * done once, with a process-wide ceiling. The ceiling starts from an environment variable read on
 * first use. setVectorCeiling can later store any level, and canUse reads the current level on
 * every call.
 */
#include "viewer/core/vector_level.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace velmora::viewer {

namespace {

// Features share a level in pairs. A value outside the enum falls to the highest level, so it
// passes the ceiling only when nothing is lowered.
VectorLevel levelOf(VectorFeature feature) {
  switch (feature) {
    case VectorFeature::Ssse3:
      return VectorLevel::Ssse3;
    case VectorFeature::Avx2:
    case VectorFeature::Avx2Fma:
      return VectorLevel::Avx2;
    case VectorFeature::Avx512Bw:
    case VectorFeature::Avx512Vbmi:
      return VectorLevel::Avx512;
  }
  return VectorLevel::Avx512;
}

struct Processor {
  // The slots follow VectorFeature's order, so canUse can index this by the feature's value. Off
  // x86-64 GCC, every slot stays false.
  bool has[5] = {};
  Processor() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    has[0] = __builtin_cpu_supports("ssse3");
    has[1] = __builtin_cpu_supports("avx2");
    // FMA counts only together with AVX2, and VBMI only together with AVX-512 F and BW, matching
    // the paired feature names.
    has[2] = has[1] && __builtin_cpu_supports("fma");
    has[3] = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    has[4] = has[3] && __builtin_cpu_supports("avx512vbmi");
#endif
  }
};

VectorLevel ceilingFromEnvironment() {
  const char* named = std::getenv("VELMORA_VECTOR_CEILING");
  // An unset, unknown or empty name leaves the ceiling at Avx512.
  const std::string_view name = named ? named : "";
  if (name == "plain") return VectorLevel::Plain;
  if (name == "ssse3") return VectorLevel::Ssse3;
  if (name == "avx2") return VectorLevel::Avx2;
  return VectorLevel::Avx512;
}

std::atomic<VectorLevel>& ceiling() {
  // The environment is read once, on the first call from any function here.
  static std::atomic<VectorLevel> level{ceilingFromEnvironment()};
  return level;
}

}  // namespace

bool canUse(VectorFeature feature) {
  // Detection runs once, at first use; later calls reuse the stored flags.
  static const Processor processor;
  return processor.has[static_cast<int>(feature)] &&
         static_cast<int>(levelOf(feature)) <=
             static_cast<int>(ceiling().load(std::memory_order_relaxed));
}

VectorLevel vectorCeiling() { return ceiling().load(std::memory_order_relaxed); }

void setVectorCeiling(VectorLevel level) { ceiling().store(level, std::memory_order_relaxed); }

}  // namespace velmora::viewer
