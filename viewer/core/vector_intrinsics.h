#pragma once
// The x86 vector intrinsics. GCC 12 warns inside its own AVX-512 intrinsics, which start from an
// undefined vector; that warning is kept out of their header alone.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#elif defined(__x86_64__)
#include <immintrin.h>
#endif
