// The target-dispatch header: the block widths of each instruction path,
// the declaration of a subsystem's kernels once per path, and the dispatch
// of a call to the path chosen.  Each subsystem header declares its own
// kernels through VRELKO_FOR_EACH_PATH; its kernel file (NAME_kernels.h) is
// compiled once per path by simd_paths.h.
//
// Each kernel gives every output its own running sum (one vector lane per
// output) and adds that output's terms in their fixed order, so all paths
// give the same bits as the scalar loops.  A masked-out term is added as
// +0.0, which leaves a running sum that started at +0.0 unchanged.  Every
// kernel handles one block of outputs and returns how many it did, so the
// callers can poll for interrupts between blocks.
#ifndef VRELKO_PATHS_H
#define VRELKO_PATHS_H

#include "base.h"

namespace vrelko {

// The block widths of one path's kernels, from its vector width in bytes.
// The kernels take their constants from here and the tests their sizes, so
// a new width is tested without editing the tests.
struct PathWidths {
    int lanes;       // doubles per vector
    int glv_block;   // hat columns per block of the linear path
    int risk_block;  // query times per block of the risk-set sums
    int grad_block;  // outputs per block of the Cox gradient
    int cross_cols;  // columns of B per register block of the cross product
    int cross_rows;  // columns of A per register block of the cross product
    int tile_rows;   // rows per register tile of coef_product and combine_rows
    int peak_pairs;  // independent multiply-add pairs of the mul+add ceiling's loop
    int lazy_cols;   // cross-product columns the lazy mode forms per pass over the rows
};
// The cross product's register block uses the path's registers: on AVX2
// 6 x 2 accumulators, 2 loads, a broadcast and a product, all 16 (8 loads a
// row for 12 multiply-adds: 4 x 3 takes 10, the loads then bound it); 4 x 3
// on the portable path, whose broadcasts are shuffles that compete with the
// arithmetic; 8 x 3 of AVX-512's 32.  The lazy mode's passes take whole
// blocks of columns, about 32 (AVX2 at p = 10^5, n = 500, 1000 steps: 8
// columns 2.8 s, 16 2.5 s, 32 2.3 s, 48 2.7 s): wider passes read x fewer
// times but form more columns that no step selects.
constexpr PathWidths path_widths(int vbytes) {
    return {vbytes / 8, vbytes / 2, vbytes == 64 ? 64 : vbytes / 2, vbytes / 2,
            vbytes == 64 ? 24 : vbytes == 32 ? 8 : 6, vbytes == 64 ? 8 : vbytes == 32 ? 6 : 4, vbytes / 4,
            vbytes == 64 ? 12 : 7, vbytes == 64 ? 48 : vbytes == 32 ? 32 : 36};
}
// Vector bytes of each path, by Isa (every path, whatever the target).
constexpr int kPathBytes[3] = {16, 32, 64};

// A test build (VRELKO_TRACE_PATHS) counts, from inside the kernels, the
// calls of each path (path_runs[isa]) and of each kernel on each path
// (trace_kernel), so the tests see which path's code ran rather than which
// one was asked for; and the call sites that choose a width or take a rare
// branch report what they chose (trace_site).  The library has no such state.
#ifdef VRELKO_TRACE_PATHS
extern unsigned long path_runs[3];
struct TraceEntry {
    const char *name;          // kernel or call site
    unsigned long calls[3];    // by Isa
    long largest[3];           // the largest value a site reported, by Isa
};
constexpr int kTraceEntries = 64;
extern TraceEntry path_trace[kTraceEntries];
void trace_kernel(Isa isa, const char *kernel);
void trace_site(Isa isa, const char *site, long value);
// The entry of a kernel or site, or null where it has not run.
const TraceEntry *traced(const char *name);
void trace_clear();
#endif

}  // namespace vrelko

// DECLARE(ns) for the namespace of every path this target has.
#if VRELKO_X86
#define VRELKO_FOR_EACH_PATH(DECLARE) DECLARE(portable) DECLARE(avx2) DECLARE(avx512)
#else
#define VRELKO_FOR_EACH_PATH(DECLARE) DECLARE(portable)
#endif

// call (a kernel and its arguments) on the path isa.
#if VRELKO_X86
#define VRELKO_DISPATCH(isa, call) \
    ((isa) == kAvx512 ? avx512::call : (isa) == kAvx2 ? avx2::call : portable::call)
#else
#define VRELKO_DISPATCH(isa, call) ((void)(isa), portable::call)
#endif

#endif
