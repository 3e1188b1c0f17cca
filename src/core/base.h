// The core's shared base: the platform checks, interrupt polling, the choice
// of instruction path, and the rules every subsystem shares (R's missing
// integer, the largest hat order, the finiteness test).  Nothing in the core
// includes R's headers or calls into libR, so the core builds and is tested
// on its own, on any target a C++17 compiler has.
//
// The array functions keep C linkage and default visibility (they are part
// of the shared library's interface); everything else is hidden in namespace
// vrelko.  Scratch arrays need not hold zeros: every core function writes
// before it reads.
#ifndef VRELKO_BASE_H
#define VRELKO_BASE_H

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>

// Every operation must round to double on its own.  x87 arithmetic (32-bit
// x86 without -mfpmath=sse) keeps intermediates in 80 bits and gives other
// bits, so such a build is refused here rather than left to differ.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "vrelkoDevel needs double arithmetic rounded per operation (FLT_EVAL_METHOD 0): on 32-bit x86 compile with -msse2 -mfpmath=sse"
#endif

#if defined(_WIN32)
#define VRELKO_EXPORT extern "C"  // R's Windows build exports every symbol
#else
#define VRELKO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The AVX2 and AVX-512 paths exist on x86-64 only; 32-bit x86 takes the
// portable path, which uses no intrinsics.
#if defined(__x86_64__)
#define VRELKO_X86 1
#else
#define VRELKO_X86 0
#endif

namespace vrelko {

// R's missing integer.
constexpr int kNaInt = INT_MIN;
// Largest order of a hat matrix whose n*n elements fit a signed 32-bit int.
constexpr int kMaxOrder = 46340;

// Interrupt polling.  The caller supplies stop(), which the long loops call
// after about 2^24 element operations since the last call; stop() returning
// true abandons the computation (the function then returns false).  stop()
// may also leave by longjmp: the core keeps only trivially destructible
// objects alive around a poll.  A null Interrupt never stops.
struct Interrupt {
    bool (*stop)(void *ctx);
    void *ctx;
};
struct Poll {
    const Interrupt *irq;
    double work;
};
inline bool poll(Poll &p, double work) {
    p.work += work;
    if (p.work < 16777216.0) return false;
    p.work = 0.0;
    return p.irq != nullptr && p.irq->stop(p.irq->ctx);
}

// Kernel paths, chosen per call from what the CPU supports.  Every path gives
// the same bits.
enum Isa { kPortable = 0, kAvx2 = 1, kAvx512 = 2 };
Isa best_isa();
bool isa_supported(Isa isa);

// True when x[0 .. n-1] holds no NA, NaN or infinity.
bool all_finite(const double *x, ptrdiff_t n);

}  // namespace vrelko

#endif
