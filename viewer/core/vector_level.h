#pragma once
// Which vector instructions the row kernels may use: what the processor has, under a ceiling.
// The ceiling is the widest level unless the environment variable VELMORA_VECTOR_CEILING names a
// lower one ("plain", "ssse3" or "avx2") or setVectorCeiling lowers it, so that the narrower
// kernels can be run, and compared, on any machine.

namespace velmora::viewer {

enum class VectorLevel { Plain = 0, Ssse3 = 1, Avx2 = 2, Avx512 = 3 };

enum class VectorFeature {
  Ssse3,       // byte shuffles of 128 bits
  Avx2,        // 256-bit integers
  Avx2Fma,     // 256-bit integers and fused multiply-add
  Avx512Bw,    // 512-bit integers of every width
  Avx512Vbmi,  // the same with byte permutes across the register
};

// True when the processor has `feature` and its level is within the ceiling.
bool canUse(VectorFeature feature);

VectorLevel vectorCeiling();
void setVectorCeiling(VectorLevel level);

}  // namespace velmora::viewer
