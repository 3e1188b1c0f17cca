// The library's exponential and logarithm over blocks for one instruction
// path (included by simd_paths.h): exp_lanes.h and log_lanes.h, whose lanes
// run the same IEEE operations in the same order on every path, so every
// path (and the scalar exp_fixed and log_fixed, the narrowest path on one
// lane) gives the same bits.

#include "exp_lanes.h"
#include "log_lanes.h"

namespace vrelko {
namespace VRELKO_NS {

#if VRELKO_VBYTES == 16
// One value on lane 0 of the narrowest path: the scalar exp_fixed.
double exp_one(double x) { return on_lane0(exp_lanes, x); }
#endif

// out[i] = f(x[i]) for i < count, the last lanes padded with 1.
template <vd (*f)(vd)>
static inline void lanes_block(const double *x, double *out, int count) {
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) vstore(out + i, f(vload(x + i)));
    if (i < count) {
        double lane[kLanes];
        for (int j = 0; j < kLanes; ++j) lane[j] = i + j < count ? x[i + j] : 1.0;
        vstore(lane, f(vload(lane)));
        for (int j = 0; i + j < count; ++j) out[i + j] = lane[j];
    }
}

bool exp_block(const double *x, double *out, int count) {
    ran(__func__);
    bool inner = true;
    int i = 0;
    // Four vectors at a time, side by side, while all their lanes lie in
    // the inner range (one test for the four); from a lane outside it on,
    // each vector on its own.
    constexpr int kSide = 4;
    for (; i + kSide * kLanes <= count; i += kSide * kLanes) {
        vd v[kSide], e[kSide];
        for (int j = 0; j < kSide; ++j) v[j] = vload(x + i + j * kLanes);
        if (!exp_inner_range<kSide>(v)) break;
        exp_lanes_inner<kSide>(v, e);
        for (int j = 0; j < kSide; ++j) vstore(out + i + j * kLanes, e[j]);
    }
    for (; i + kLanes <= count; i += kLanes) {
        const vd v = vload(x + i);
        const bool in = exp_inner_range<1>(&v);
        inner = inner && in;
        vd e;
        if (in)
            exp_lanes_inner<1>(&v, &e);
        else
            e = exp_lanes(v);
        vstore(out + i, e);
    }
    for (int j = i; j < count; ++j) inner = inner && x[j] >= -700.0 && x[j] <= 700.0;
    lanes_block<exp_lanes>(x + i, out + i, count - i);
    return inner;
}

void log_block(const double *x, double *out, int count) {
    ran(__func__);
    lanes_block<log_lanes>(x, out, count);
}

void single_quotients(const int *status, int count, double *h) {
    ran(__func__);
    typedef int vst __attribute__((vector_size(4 * kLanes)));
    const vd one = vsplat(1.0), zero = vsplat(0.0);
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const vd S = vload(h + i);
        const vd D = vselect((vm)(S == zero), one, S);
        vst st;
        __builtin_memcpy(&st, status + i, sizeof st);
        const vm dead = (vm)(__builtin_convertvector(st, vd) != zero);
        vstore(h + i, vkeep(dead, one / D));
    }
    for (; i < count; ++i) {
        const double D = h[i] == 0.0 ? 1.0 : h[i];
        h[i] = status[i] != 0 ? 1.0 / D : 0.0;
    }
}

// The Efron terms at f in lanes: the divisor S - f Sd (1 where 0)
// into *den, q = wbar / den into *q, (1 - f) q into *t.
static inline void efron_lane_terms(vd f, vd S, vd Sd, vd wbar, vd *den, vd *q, vd *t) {
    const vd one = vsplat(1.0);
    vd dv = S - f * Sd;
    dv = vselect((vm)(dv == vsplat(0.0)), one, dv);
    *den = dv;
    *q = wbar / dv;
    *t = (one - f) * *q;
}

void efron_terms(double S, double Sd, double wbar, int d, int j0, int count, double *den, double *hz, double *ez) {
    ran(__func__);
    // f = j (1 / d): one division a group, not one a death besides the
    // quotient's (within an ulp of j / d; the same bits in efron_lanes).
    double step[kLanes];
    for (int i = 0; i < kLanes; ++i) step[i] = (double)i;
    const vd rd = vsplat(1.0 / (double)d), vS = vsplat(S), vSd = vsplat(Sd), vw = vsplat(wbar);
    double h = *hz, e = *ez;
    for (int i = 0; i < count; i += kLanes) {
        // j = j0 + i + lane: integers, exact as doubles.
        const vd f = (vsplat((double)(j0 + i)) + vload(step)) * rd;
        vd dv, qv, tv;
        efron_lane_terms(f, vS, vSd, vw, &dv, &qv, &tv);
        const int lanes = count - i < kLanes ? count - i : kLanes;
        if (lanes == kLanes) {
            vstore(den + i, dv);
        } else {
            double lane[kLanes];
            vstore(lane, dv);
            for (int l = 0; l < lanes; ++l) den[i + l] = lane[l];
        }
        // The sums in the order of the deaths.
        for (int l = 0; l < lanes; ++l) {
            h = h + qv[l];
            e = e + tv[l];
        }
    }
    *hz = h;
    *ez = e;
}

void efron_lanes(const double *S, const double *Sd, const double *wbar, const double *d, int count, int jmin,
                 double *hz, double *ez) {
    ran(__func__);
    for (int g0 = 0; g0 < count; g0 += kLanes) {
        // Lanes past count repeat group g0 (their sums not kept).
        double ls[kLanes], lsd[kLanes], lw[kLanes], ld[kLanes], lh[kLanes], le[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const int i = g0 + l < count ? g0 + l : g0;
            ls[l] = S[i];
            lsd[l] = Sd[i];
            lw[l] = wbar[i];
            ld[l] = d[i];
            lh[l] = hz[i];
            le[l] = ez[i];
        }
        const vd vS = vload(ls), vSd = vload(lsd), vw = vload(lw), rd = vsplat(1.0) / vload(ld);
        vd h = vload(lh), e = vload(le);
        for (int j = 0; j < jmin; ++j) {
            vd dv, qv, tv;
            efron_lane_terms(vsplat((double)j) * rd, vS, vSd, vw, &dv, &qv, &tv);
            h = h + qv;
            e = e + tv;
        }
        vstore(lh, h);
        vstore(le, e);
        for (int l = 0; l < kLanes && g0 + l < count; ++l) {
            hz[g0 + l] = lh[l];
            ez[g0 + l] = le[l];
        }
    }
}

}  // namespace VRELKO_NS
}  // namespace vrelko
