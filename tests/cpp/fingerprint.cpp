// Prints a checksum of the bits of a fixed set of results of the core's
// kernels: the linear hat path, the smoother update, risk-set sums and the
// Cox gradient, on inputs with ties, NaN, R's NA, infinities, -0.0 and values
// at the ends of the double range.  The inputs come from integer arithmetic
// and IEEE operations only (no libm), so every target computes the same
// inputs; every path the CPU has must give the same checksum, and every
// target the same checksums as x86-64.  Exits 1 when two paths disagree.
#include "fp_contract_off.h"

#include "core.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {  // splitmix64
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (double)(next() >> 11) * 0x1p-53; }  // [0, 1)
    double centred(double scale) { return (uniform() - 0.5) * scale; }
    int below(int k) { return (int)(next() % (uint64_t)k); }
};

double from_bits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

const double kNaN = from_bits(0x7FF8000000000000ULL);
const double kNA = from_bits(0x7FF00000000007A2ULL);
const double kInf = from_bits(0x7FF0000000000000ULL);

// FNV-1a over the 64-bit patterns; every NaN counts as one pattern, since
// which payload survives where two NaNs meet differs between CPUs.
struct Hash {
    uint64_t h = 0xCBF29CE484222325ULL;
    void word(uint64_t w) {
        for (int i = 0; i < 8; ++i) {
            h ^= (w >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ULL;
        }
    }
    void add(const std::vector<double> &v) {
        word(v.size());
        for (double d : v) {
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            word(d != d ? 0x7FF8000000000000ULL : b);
        }
    }
};

void sprinkle(std::vector<double> &x, Rng &rng) {
    const double specials[] = {kNA, kNaN, kInf, -kInf, -0.0, 1e308, -1e308, 4e-320, -1e-310};
    for (size_t i = (size_t)rng.below(5); i < x.size(); i += 5 + (size_t)rng.below(9))
        x[i] = specials[rng.below(9)];
}

std::vector<double> times(Rng &rng, int n) {
    std::vector<double> t(n);
    for (double &x : t) x = (double)rng.below(40) / 4.0;  // ties
    if (n > 4) {
        t[1] = kNaN;
        t[2] = kNA;
        t[3] = -0.0;
        t[n - 1] = kInf;
        t[n - 2] = -kInf;
    }
    return t;
}

const int kSizes[] = {1, 2, 3, 7, 8, 9, 16, 17, 31, 32, 33, 63, 64, 65, 100, 131, 257};

uint64_t linear_hat(vrelko::Isa isa) {
    Rng rng = {1};
    Hash h;
    for (int n : kSizes) {
        const int p = 4, M = 10;
        std::vector<double> X((size_t)n * p), V((size_t)n * p);
        for (double &x : X) x = rng.centred(4.0);
        for (double &v : V) v = rng.centred(2.0) / n;
        if (n > 3) {
            X[2] = -0.0;
            V[n + 1] = kInf;
            X[3 * n] = kNA;
            V[3 * n + 1] = 1e-310;
        }
        std::vector<int> sel(M);
        for (int &s : sel) s = 1 + rng.below(p);
        std::vector<double> B((size_t)n * n), T(M), work(vrelko::glv_scratch_size(n));
        vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                         work.data(), nullptr);
        h.add(B);
        h.add(T);
    }
    return h.h;
}

uint64_t smoother_update(vrelko::Isa isa) {
    Rng rng = {2};
    Hash h;
    for (int nn : {1, 3, 8, 15, 64, 1001}) {
        std::vector<double> S(nn), P(nn), B(nn);
        for (int j = 0; j < nn; ++j) {
            S[j] = rng.centred(1.0);
            P[j] = rng.centred(1.0);
            B[j] = rng.centred(1.0);
        }
        sprinkle(S, rng);
        sprinkle(P, rng);
        vrelko::gav_update(isa, S.data(), P.data(), B.data(), nn);
        h.add(B);
    }
    return h.h;
}

uint64_t risk(vrelko::Isa isa) {
    Rng rng = {3};
    Hash h;
    for (int n : kSizes) {
        std::vector<double> t = times(rng, n), v(n), out(n);
        for (double &x : v) x = rng.centred(8.0);
        if (n % 2) sprinkle(v, rng);
        std::vector<double> scratch(vrelko::risk_scratch_size(n));
        vrelko::risk_sums(isa, t.data(), v.data(), n, out.data(), scratch.data(), nullptr);
        h.add(out);
    }
    return h.h;
}

uint64_t cox(vrelko::Isa isa) {
    Rng rng = {4};
    Hash h;
    const int codes[] = {0, 1, 1, 1, 0, 2, 3, -1, -2};
    const double exps[] = {0.0, kInf, kNaN, 4e-320, 1e300, 2.5};
    for (int n : kSizes) {
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<double> t = times(rng, n), e(n), w(n), out(n);
            std::vector<int> ev(n);
            int ne = 0;
            for (int i = 0; i < n; ++i) {
                e[i] = rng.uniform() * 3.0;
                w[i] = (double)rng.below(4) / 2.0;  // zeros among them
                ev[i] = codes[rng.below(9)];
                ne += ev[i] & 1;
            }
            if (variant == 1)
                for (int i = 0; i < n; i += 3) e[i] = exps[rng.below(6)];
            if (variant == 2)
                for (int i = 0; i < n; i += 2) w[i] = i % 4 ? -1.5 : 0.0;
            std::vector<double> scratch(vrelko::cox_scratch_size(n, ne));
            vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(), w.data(),
                                 scratch.data(), out.data(), nullptr);
            h.add(out);
        }
    }
    return h.h;
}

}  // namespace

int main() {
    struct Kernel {
        const char *name;
        uint64_t (*run)(vrelko::Isa);
    } kernels[] = {{"linear hat path", linear_hat},
                   {"smoother update", smoother_update},
                   {"risk-set sums", risk},
                   {"Cox gradient", cox}};
    const vrelko::Isa paths[] = {vrelko::kPortable, vrelko::kAvx2, vrelko::kAvx512};
    int status = 0;
    for (const Kernel &k : kernels) {
        const uint64_t first = k.run(vrelko::kPortable);
        for (vrelko::Isa isa : paths) {
            if (!vrelko::isa_supported(isa) || isa == vrelko::kPortable) continue;
            if (k.run(isa) != first) {
                std::fprintf(stderr, "%s: path %d gives other bits than the portable one\n",
                             k.name, (int)isa);
                status = 1;
            }
        }
        std::printf("%-16s %016llx\n", k.name, (unsigned long long)first);
    }
    return status;
}
