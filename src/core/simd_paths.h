// Compiles the kernel file named by VRELKO_KERNEL_FILE once for every
// instruction path: a portable one (16-byte vectors, the x86-64 baseline and
// plain code elsewhere), and on x86 an AVX2 and an AVX-512 one.  The wider
// paths are enabled per function, never file-wide, so no instruction beyond
// the baseline can run before the runtime dispatch: GCC through its target
// pragmas, clang through a target attribute applied to every function of the
// region.  Floating-point contraction is already off in the including file.

#define VRELKO_NS portable
#define VRELKO_VBYTES 16
#include "simd.h"
#include VRELKO_KERNEL_FILE
#undef VRELKO_NS
#undef VRELKO_VBYTES

#if VRELKO_X86
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define VRELKO_NS avx2
#define VRELKO_VBYTES 32
#include "simd.h"
#include VRELKO_KERNEL_FILE
#undef VRELKO_NS
#undef VRELKO_VBYTES
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
#define VRELKO_NS avx512
#define VRELKO_VBYTES 64
#include "simd.h"
#include VRELKO_KERNEL_FILE
#undef VRELKO_NS
#undef VRELKO_VBYTES
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
