// Every kernel path this CPU supports against the plain loops, bit for bit.
#include "test_util.h"
#include "reference.h"
#include "sizes.h"

#include <limits>

namespace {

// Besides serving as an input, this value fills many scratch buffers below. A kernel that reads
// scratch before writing it spreads the NaN into its results, where the comparison with a finite
// reference value shows it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// R's missing double: a NaN with the payload 1954.
const double kNA = [] {
    // The exponent bits are all ones and the low word is 0x7A2 = 7 * 256 + 10 * 16 + 2 = 1954. The
    // top mantissa bit is clear, which makes this a signalling NaN. Arithmetic may set that bit,
    // so a check for NA has to look at the low word only.
    const unsigned long long bits = 0x7FF00000000007A2ULL;
    double d;
    // Copying the bytes keeps the pattern as it is; a numeric conversion of bits would give a
    // large ordinary number instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();

// The values depend on every draw made from rng before the call. Adding, dropping or reordering
// draws in a test changes all the data after that point, though the reference and the kernels
// still see the same inputs.
std::vector<double> normals(std::mt19937_64 &rng, size_t count, double scale = 1.0) {
    std::normal_distribution<double> z;
    std::vector<double> v(count);
    for (double &x : v) x = z(rng) * scale;
    return v;
}

// Mixed magnitudes (2^-20 to 2^20), so that sums round.
std::vector<double> mixed(std::mt19937_64 &rng, size_t count, double scale = 1.0) {
    std::normal_distribution<double> z;
    std::vector<double> v(count);
    // rng() % 41 is 0 to 40, so the exponent runs from -20 to 20. Adding terms of such different
    // sizes loses low bits, and a kernel that adds them in another order than the reference can
    // then be told apart by its bits.
    for (double &x : v) x = std::ldexp(z(rng) * scale, (int)(rng() % 41) - 20);
    return v;
}

}  // namespace

// The reference runs once per order n, and each path must then reproduce its B and T from the same
// inputs. X and V hold p columns of n values, one column after the other, and sel names columns by
// 1-based numbers.
TEST(Kernels, LinearHatPathOnEveryPath) {
    std::mt19937_64 rng(21);
    // Orders from the kernel's blocks, lanes and store runs.
    std::vector<int> c = path_constants([](const vrelko::PathWidths &w) { return w.glv_block; });
    for (int l : path_constants([](const vrelko::PathWidths &w) { return w.lanes; })) c.push_back(l);
    c.push_back(vrelko::kStoreRun);
    c.push_back(vrelko::kStoreSpan);
    for (int n : sweep(c, {1, 131})) {
        const int p = 5, M = 12;
        std::vector<double> X = normals(rng, (size_t)n * p), V = normals(rng, (size_t)n * p, 1.0 / n);
        // The guard keeps each special value in its intended column and leaves the smallest orders
        // with finite data. At n = 1, for example, V[n + 1] would fall in column 3 instead of
        // column 2.
        if (n > 3) {
            X[2] = -0.0;
            V[n + 1] = kInf;  // column 2 turns into NaNs and infinities
            // Index 4 * n is the first row of the fifth and last column, so this NaN comes in
            // through the steps that select column 5.
            X[4 * n] = kNaN;
        }
        std::vector<int> sel(M);
        for (int m = 0; m < M; ++m) sel[m] = 1 + (int)(rng() % p);
        // Forces the same column twice in a row, which the random draws alone would not guarantee.
        sel[3] = sel[2];
        // Even orders keep their random first step, so the sweep can start both ways. The infinity
        // is there only for n above 3; at n = 1 column 2 is finite.
        if (n % 2) sel[0] = 2;  // a first step with infinite projections: no shortcut
        std::vector<double> B0(n * n), T0(M), u(n);
        ref::glv_path(X.data(), V.data(), sel.data(), M, n, B0.data(), T0.data(), u.data());
        for (vrelko::Isa isa : supported_paths()) {
            // The outputs start at 99.0, so an element the kernel never writes differs from the
            // reference instead of passing by luck as a zero.
            std::vector<double> B(n * n, 99.0), T(M, 99.0), work(vrelko::glv_scratch_size(n), kNaN);
            // With a null interrupt nothing can stop the run, so the call has to return true. The
            // assertion ends the test at once, because the outputs of an incomplete run are not
            // worth comparing.
            ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(),
                                         T.data(), work.data(), nullptr));
            EXPECT_TRUE(same_array(B, B0)) << path_name(isa) << " n = " << n;
            EXPECT_TRUE(same_array(T, T0)) << path_name(isa) << " n = " << n;
        }
    }
}

TEST(Kernels, LinearHatPathInChunksOfSteps) {
    // Long paths are taken in chunks of steps per column block.
    std::mt19937_64 rng(25);
    const int n = 600, p = 3, M = 450;
    // The scale 0.1 / n makes the entries of V about 0.1 / 600 in size, so the products with X
    // stay small over the 450 steps.
    std::vector<double> X = normals(rng, (size_t)n * p), V = normals(rng, (size_t)n * p, 0.1 / n);
    std::vector<int> sel(M);
    // With 450 steps over three columns, each column is selected about 150 times.
    for (int m = 0; m < M; ++m) sel[m] = 1 + (int)(rng() % p);
    std::vector<double> B0((size_t)n * n), T0(M), u(n);
    ref::glv_path(X.data(), V.data(), sel.data(), M, n, B0.data(), T0.data(), u.data());
    for (vrelko::Isa isa : supported_paths()) {
        std::vector<double> B((size_t)n * n), T(M), work(vrelko::glv_scratch_size(n), kNaN);
        ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                                     work.data(), nullptr));
        EXPECT_TRUE(same_array(B, B0)) << path_name(isa);
        EXPECT_TRUE(same_array(T, T0)) << path_name(isa);
    }
}

TEST(Kernels, LinearHatPathWithNoSteps) {
    for (vrelko::Isa isa : supported_paths()) {
        const int n = 37;
        std::vector<double> X(n), V(n), B(n * n, 5.0), work(vrelko::glv_scratch_size(n), kNaN);
        // With M = 0 there are no steps to read and no traces to write, so both sel and T may be
        // null here. B still has to be written: it starts at 5.0 and must come back as all zeros.
        ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), nullptr, 0, n, B.data(), nullptr,
                                     work.data(), nullptr));
        EXPECT_TRUE(same_array(B, std::vector<double>(n * n, 0.0))) << path_name(isa);
    }
}

// The update works in place: B is both input and output. The reference and every path therefore
// start from their own copy of the same B, and S and P are only passed along unchanged between
// calls.
TEST(Kernels, SmootherUpdateOnEveryPath) {
    std::mt19937_64 rng(22);
    for (int nn : sizes_around([](const vrelko::PathWidths &w) { return w.lanes; }, {1, 1000, 1001})) {
        std::vector<double> S = normals(rng, nn), P = normals(rng, nn), B = normals(rng, nn);
        S[0] = kNaN;
        // S[0] exists at every size, but P[2] needs at least three elements. At nn = 1 the only
        // element is the one with the NaN.
        if (nn > 2) P[2] = kInf;
        std::vector<double> B0 = B;
        ref::gav_update(S.data(), P.data(), B0.data(), nn);
        for (vrelko::Isa isa : supported_paths()) {
            // A fresh copy for each path; reusing B1 would apply the update a second time on top
            // of the previous path's result.
            std::vector<double> B1 = B;
            vrelko::gav_update(isa, S.data(), P.data(), B1.data(), nn);
            EXPECT_TRUE(same_array(B1, B0)) << path_name(isa) << " nn = " << nn;
        }
    }
}

TEST(Kernels, FactoredHatPathOnEveryPath) {
    // Stacks of K columns around every register block of the cross product,
    // rows around every tile of the product with A and its chunks of rows;
    // base-learners of widths 1 to 3, some columns of L never stacked.
    std::mt19937_64 rng(26);
    const auto ks = sizes_around([](const vrelko::PathWidths &w) { return w.cross_cols; },
                                 cross_rows_sizes());
    for (int K : ks) {
        // The number of rows in a chunk depends on K, so the row counts around its edge are worked
        // out again for each stack size.
        const int chunk = vrelko::combine_chunk_rows(K);
        for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.tile_rows; },
                                  {0, 1, chunk - 1, chunk, chunk + 1})) {
            const int p = K + 2, M = 40;
            // n can be 0 here, and the + 1 keeps the scale of R from dividing by zero.
            std::vector<double> L = normals(rng, (size_t)n * p), R = normals(rng, (size_t)n * p, 0.5 / (n + 1));
            std::vector<int> lc(K), width;
            // Takes the columns out of order: K = 3 gives p = 5 and the columns 3, 0, 2. When p is
            // a multiple of 7 columns repeat, and at K = 5 (p = 7) all five entries are column 3.
            for (int i = 0; i < K; ++i) lc[i] = (i * 7 + 3) % p;
            // Cuts the K columns into base-learners of 1 to 3 columns. The last one is clipped to
            // what is left, so the widths always add up to K: for K = 4, draws of 3 and 2 give
            // widths 3 and 1.
            for (int left = K; left > 0;) {
                const int draw = 1 + (int)(rng() % 3), w = draw < left ? draw : left;
                width.push_back(w);
                left -= w;
            }
            const int nb = (int)width.size();
            std::vector<int> steps(M);
            // Steps name base-learners from 0, unlike the 1-based column numbers in sel of the
            // linear hat path. The modulo needs nb > 0, hence K of at least 1.
            for (int &s : steps) s = (int)(rng() % nb);
            std::vector<double> T0(M), right0((size_t)n * K);
            ref::factor_path(L.data(), R.data(), lc.data(), n, K, width.data(), nb, steps.data(), M,
                             T0.data(), right0.data());
            // The stack takes two column lists where the reference takes one, so the same lc is
            // passed twice to describe the same problem. The struct only points at these vectors;
            // they have to outlive every call that uses f.
            const vrelko::FactorStack f = {L.data(), R.data(), lc.data(), lc.data(), n, K, width.data(), nb};
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> T(M, 99.0), right((size_t)n * K, 99.0);
                // The scratch size is computed from the stack itself, so f has to be filled in
                // first.
                std::vector<double> scratch(vrelko::factor_scratch_size(f), kNaN);
                ASSERT_TRUE(vrelko::factor_path(isa, f, steps.data(), M, T.data(), right.data(),
                                                scratch.data(), nullptr));
                EXPECT_TRUE(same_array(T, T0)) << path_name(isa) << " K = " << K << " n = " << n;
                EXPECT_TRUE(same_array(right, right0)) << path_name(isa) << " K = " << K << " n = " << n;
            }
        }
    }
}

TEST(Kernels, FactoredRecursionAtEveryStackSize) {
    // Every K from 1 to past eight tiles of the widest path's coefficient
    // step, on a G whose sums round: the step sums over K terms per output.
    std::mt19937_64 rng(27);
    std::normal_distribution<double> z;
    for (int K : factored_ks()) {
        std::vector<double> G((size_t)K * K);
        // The exponent is 0 to -5, which spreads the entries over a factor of 32, and dividing by
        // K keeps sums over K of them from growing with the stack. Nothing makes G symmetric.
        for (double &g : G) g = std::ldexp(z(rng), -(int)(rng() % 6)) / K;
        std::vector<int> width;
        for (int left = K; left > 0;) {
            const int draw = 1 + (int)(rng() % 3), w = draw < left ? draw : left;
            width.push_back(w);
            left -= w;
        }
        // Every base-learner once (every column reached), then a few more.
        const int nb = (int)width.size(), M = nb + 4;
        std::vector<int> steps(M);
        // For K = 5 with widths 3 and 2, nb is 2 and M is 6: steps 0 and 1 come first, then four
        // random ones. Purely random steps could leave out a base-learner and with it some columns
        // of A.
        for (int m = 0; m < M; ++m) steps[m] = m < nb ? m : (int)(rng() % nb);
        std::vector<double> T0(M), A0((size_t)K * K);
        ref::factor_traces(G.data(), K, width.data(), nb, steps.data(), M, T0.data(), A0.data());
        for (vrelko::Isa isa : supported_paths()) {
            // The 3 in the scratch size is the greatest width that 1 + rng() % 3 can draw. If the
            // draw above changes, this number has to change with it.
            std::vector<double> T(M, 99.0), A((size_t)K * K, 99.0),
                scratch(vrelko::traces_scratch_size(K, 3, nb), kNaN);
            ASSERT_TRUE(vrelko::factor_traces(isa, G.data(), K, width.data(), nb, steps.data(), M,
                                              T.data(), A.data(), scratch.data(), nullptr));
            EXPECT_TRUE(same_array(T, T0)) << path_name(isa) << " K = " << K;
            EXPECT_TRUE(same_array(A, A0)) << path_name(isa) << " K = " << K;
        }
    }
}

TEST(Kernels, FiniteCheck) {
    // 37 is 4 * 8 + 5: four full rounds of the eight running sums and a tail of five elements.
    std::vector<double> x(37, 1.5);
    EXPECT_TRUE(vrelko::all_finite(x.data(), 37));
    // An empty range holds nothing that is not finite, so the answer is true.
    EXPECT_TRUE(vrelko::all_finite(x.data(), 0));
    for (double bad : {kNaN, kNA, kInf, -kInf}) {
        x[36] = bad;
        EXPECT_FALSE(vrelko::all_finite(x.data(), 37));
        // The bad value sits just past the end of these 36 elements. A check that reads one
        // element too many would return false here.
        EXPECT_TRUE(vrelko::all_finite(x.data(), 36));
    }
    // A finite value close to the top of the double range must not be taken for an infinity.
    x[36] = 1e308;
    EXPECT_TRUE(vrelko::all_finite(x.data(), 37));
    // Every one of the eight running sums, and the tail.
    for (int at = 0; at < 37; ++at) {
        std::vector<double> y(37, -2.5);
        // Even positions get a NaN and odd ones an infinity, so both kinds are met along the
        // array.
        y[at] = at % 2 ? kInf : kNaN;
        EXPECT_FALSE(vrelko::all_finite(y.data(), 37)) << "bad value at " << at;
        // The first at elements are all -2.5, so the answer is true up to the bad value; at = 0 is
        // the empty range again.
        EXPECT_EQ(vrelko::all_finite(y.data(), at), true) << "before " << at;
    }
}

// Times with ties, NaNs, infinities and signed zeros.
static std::vector<double> times(std::mt19937_64 &rng, int n) {
    std::vector<double> t(n);
    // Only 23 different values are possible, 0 to 11 in steps of 0.5, so more than 23 plain draws
    // must contain ties.
    for (double &x : t) x = (double)(rng() % 23) / 2.0;
    // The order of the assignments matters at n = 5, where n - 2 is also index 3: -Inf replaces
    // the -0.0 there. From n = 6 on all four specials have their own place.
    if (n > 4) {
        t[1] = kNaN;
        t[3] = -0.0;
        t[n - 1] = kInf;
        t[n - 2] = -kInf;
    }
    return t;
}

// Puts R's NA, NaN, infinities, -0.0 and values at the ends of the double
// range into x, one every few elements.
static void sprinkle(std::vector<double> &x, std::mt19937_64 &rng) {
    // 4e-320 and -1e-310 are subnormal, and two values of 1e308 add up to more than a double
    // holds, so finite inputs can also give an infinite sum.
    const double specials[] = {kNA, kNaN, kInf, -kInf, -0.0, 1e308, -1e308, 4e-320, -1e-310};
    // Starts at index 0, 1 or 2 and moves on by 3 to 6 elements. The 9 is the length of specials
    // and has to follow it if a value is added.
    for (size_t i = rng() % 3; i < x.size(); i += 3 + rng() % 4) x[i] = specials[rng() % 9];
}

// Distinct times, so that every block of query times is full but the last.
static std::vector<double> distinct_times(std::mt19937_64 &rng, int n) {
    std::vector<double> t(n);
    // i + 0.5 is exact, so no two times can round to the same value. The shuffle then removes the
    // sorted order.
    for (int i = 0; i < n; ++i) t[i] = i + 0.5;
    std::shuffle(t.begin(), t.end(), rng);
    return t;
}

TEST(Kernels, RiskSumsOnEveryPath) {
    // Query times around every block width: ties, then distinct times with
    // values whose sums round.
    std::mt19937_64 rng(23);
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.risk_block; }, {1, 2, 100, 131})) {
        // Variant 0 has tied times and plain values, variant 1 adds the special values, and
        // variant 2 has distinct times with values of mixed magnitude.
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<double> t = variant == 2 ? distinct_times(rng, n) : times(rng, n),
                                v = variant == 2 ? mixed(rng, n) : normals(rng, n);
            if (variant == 1) sprinkle(v, rng);
            std::vector<double> r0(n);
            ref::risk(t.data(), v.data(), n, r0.data());
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> r(n, 99.0);
                std::vector<double> scratch(vrelko::risk_scratch_size(n), kNaN);
                ASSERT_TRUE(vrelko::risk_sums(isa, t.data(), v.data(), n, r.data(), scratch.data(),
                                              nullptr));
                EXPECT_TRUE(same_array(r, r0))
                    << path_name(isa) << " n = " << n << " variant " << variant;
            }
        }
    }
}

TEST(Kernels, CoxGradientOnEveryPath) {
    std::mt19937_64 rng(24);
    const int codes[] = {0, 1, 1, 1, 0, 2, 3, -1, -2};
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.grad_block; }, {1, 2, 100, 131})) {
        for (int variant = 0; variant < 5; ++variant) {
            // Variant 4: distinct times and weights, every event its own
            // group (the direct kernel), exponentials whose sums round.
            std::vector<double> t = variant == 4 ? distinct_times(rng, n) : times(rng, n),
                                lp = normals(rng, n), w(n);
            std::vector<int> ev(n);
            for (int i = 0; i < n; ++i) {
                // Variant 4 gives weights from 0.5 up to just under 1.5 in steps of 1/1024, none
                // of them zero. The other variants draw from 0, 0.5, 1 and 1.5.
                w[i] = variant == 4 ? 0.5 + std::ldexp((double)(rng() % 1024), -10)
                                    : (double)(rng() % 4) / 2.0;  // zeros among them
                ev[i] = codes[rng() % 9];
            }
            if (variant == 1 && n > 2) lp[0] = -800.0;  // exp underflows, zero sums
            if (variant == 2) std::fill(w.begin(), w.end(), 0.0);
            // exp overflows a little above 709.78, so 710 gives an infinity while 709.7 stays
            // finite. At -740 the result is subnormal, and at -745.5 it is zero.
            if (variant == 3) {
                // Exponentials that overflow, are subnormal or NaN; negative
                // and huge weights.
                const double big[] = {710.0, -740.0, -745.5, 709.7, kNaN, kNA};
                for (int i = 0; i < n; i += 3) lp[i] = big[rng() % 6];
                // Touches rows 1, 5, 9, 13 and so on: rows 1 and 9 get -1.5, rows 5 and 13 get
                // 1e300.
                for (int i = 1; i < n; i += 4) w[i] = i % 8 == 1 ? -1.5 : 1e300;
            }
            // The same e goes to the reference first and to the kernels afterwards. Keep that
            // order: whatever the reference leaves in e is what every kernel reads.
            std::vector<double> e = lp, S(n), g0(n);
            ref::cox_gradient(t.data(), ev.data(), e.data(), w.data(), n, S.data(), g0.data());
            int ne = 0;
            // The low bit alone marks an event: 1, 3 and -1 count, 0, 2 and -2 do not. A remainder
            // would not do, since -1 % 2 is -1 and would lower the count. The scratch size and the
            // kernel both rely on ne matching ev.
            for (int c : ev) ne += c & 1;
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> scratch(vrelko::cox_scratch_size(n, ne), kNaN), g(n, 99.0);
                ASSERT_TRUE(vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(),
                                                 w.data(), scratch.data(), g.data(), nullptr));
                EXPECT_TRUE(same_array(g, g0))
                    << path_name(isa) << " n = " << n << " variant " << variant;
            }
        }
    }
}

// Every sum starts at +0.0: a sum whose terms are all -0.0 is +0.0 (a sum
// started at -0.0 would stay -0.0).  Checked where the sign reaches the
// output, on every path and around every block width.
TEST(Kernels, EverySumStartsAtPositiveZero) {
    // -0.0 compares equal to 0.0, so the sign bit has to be tested as well. A NaN fails the first
    // test.
    auto all_plus_zero = [](const std::vector<double> &v) {
        for (double d : v)
            if (d != 0.0 || std::signbit(d)) return false;
        return true;
    };
    for (int n : strata_sizes({1, 2, 5, 130})) {
        std::vector<double> t(n), neg(n, -0.0), out(n);
        // The integer division gives 0, 1, 2, 1, 4, 5, 3, 7, 8, 4 for the first ten times, with
        // ties at 1 and at 4.
        for (int i = 0; i < n; ++i) t[i] = i % 3 ? i : i / 2;  // ties and distinct times
        for (vrelko::Isa isa : supported_paths()) {
            std::vector<double> scratch(vrelko::risk_scratch_size(n), kNaN), r(n, 99.0);
            ASSERT_TRUE(vrelko::risk_sums(isa, t.data(), neg.data(), n, r.data(), scratch.data(), nullptr));
            EXPECT_TRUE(all_plus_zero(r)) << "risk-set sums, " << path_name(isa) << " n = " << n;
            // right = R A with R all -0.0 and A from the path.
            const int K = 3;
            std::vector<double> L(n * K, 1.0), R(n * K, -0.0), T(4), right(n * K, 99.0);
            std::vector<int> lc = {0, 1, 2}, width = {1, 2}, steps = {0, 1, 0, 1};
            const vrelko::FactorStack f = {L.data(), R.data(), lc.data(), lc.data(), n, K, width.data(), 2};
            std::vector<double> fs(vrelko::factor_scratch_size(f), kNaN);
            ASSERT_TRUE(vrelko::factor_path(isa, f, steps.data(), 4, T.data(), right.data(), fs.data(), nullptr));
            EXPECT_TRUE(all_plus_zero(right)) << "factored right, " << path_name(isa) << " n = " << n;
        }
        // All n values belong to one group with the code 1, so the output has a single sum.
        std::vector<int> g(n, 1);
        std::vector<double> sums(1, 99.0), cum(n * 3, 99.0), neg3(n * 3, -0.0);
        vrelko::group_sums(neg.data(), g.data(), n, 1, sums.data());
        EXPECT_TRUE(all_plus_zero(sums)) << "grouped sums n = " << n;
        vrelko::row_cumsums(neg3.data(), n, 3, cum.data());
        EXPECT_TRUE(all_plus_zero(cum)) << "row cumulative sums n = " << n;
        // A single term is enough: 0.0 + -0.0 is +0.0, while returning the term itself would keep
        // its minus sign.
        EXPECT_TRUE(all_plus_zero({vrelko::diagonal_sum(neg3.data(), 1)})) << "diagonal n = " << n;
    }
}

// A poll that counts its calls and stops at the one numbered `at`.
struct StopAt {
    int calls, at;
    static bool stop(void *ctx) {
        StopAt *s = (StopAt *)ctx;
        // The count goes up before the comparison, so at = 1 stops at the first poll. With at = -1
        // the two never meet in these runs, and the poll only counts.
        return ++s->calls == s->at;
    }
};

TEST(Kernels, LongLoopsPollAndStop) {
    const int n = 8000;
    std::vector<double> t(n), v(n, 1.0), out(n), e(n, 1.0);
    std::vector<int> ev(n, 1);
    for (int i = 0; i < n; ++i) t[i] = i;
    const int M = 450, m = 600;
    std::vector<double> X(m, 0.5), B((size_t)m * m), T(M), work(vrelko::glv_scratch_size(m));
    std::vector<int> sel(M, 1);
    std::vector<double> scratch(vrelko::cox_scratch_size(n, n)), rscratch(vrelko::risk_scratch_size(n));
    // Only the return value and the number of polls matter here, so the three loops share plain
    // inputs and write over the same outputs from run to run.
    auto run = [&](vrelko::Isa isa, int which, const vrelko::Interrupt *irq) {
        if (which == 0)
            return vrelko::risk_sums(isa, t.data(), v.data(), n, out.data(), rscratch.data(), irq);
        if (which == 1)
            return vrelko::cox_gradient(isa, n, n, t.data(), ev.data(), e.data(), v.data(),
                                        scratch.data(), out.data(), irq);
        return vrelko::glv_path(isa, X.data(), X.data(), sel.data(), M, m, B.data(), T.data(),
                                work.data(), irq);
    };
    for (vrelko::Isa isa : supported_paths()) {
        for (int which = 0; which < 3; ++which) {
            StopAt never = {0, -1}, first = {0, 1};
            const vrelko::Interrupt counting = {StopAt::stop, &never}, stopping = {StopAt::stop, &first};
            EXPECT_TRUE(run(isa, which, &counting));
            // A loop that never polled would also return true, so the count is what proves that it
            // asked.
            EXPECT_GE(never.calls, 1) << path_name(isa) << " loop " << which;
            EXPECT_FALSE(run(isa, which, &stopping)) << path_name(isa) << " loop " << which;
            // After a request to stop the kernel must not poll again; a second call would raise
            // the count to 2.
            EXPECT_EQ(first.calls, 1);
        }
    }
}

// R's NA (a signalling NaN with the payload 1954) as the only NaN of the
// inputs: every NaN result is NA, quieted, with the reference's bits on
// every path.  (Where NA meets another NaN, which one survives is the
// compiler's operand order; the other tests count any two NaNs as equal.)
TEST(Kernels, NaKeepsItsPayloadOnEveryPath) {
    std::mt19937_64 rng(28);
    auto put_na = [&rng](std::vector<double> &x) {
        // The first index is at most 4, so any array of five or more elements gets at least one
        // NA.
        for (size_t i = rng() % 5; i < x.size(); i += 5 + rng() % 11) x[i] = kNA;
    };
    auto carries_na = [](const std::vector<double> &x) {
        for (double d : x) {
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            // Tests only the low 32 bits, because quieting the NaN changes a bit in the upper
            // half.
            if (d != d && (b & 0xFFFFFFFFULL) == 1954) return true;
        }
        return false;
    };
    const int n = 70, p = 3, M = 6, K = 3;
    std::vector<double> X = normals(rng, (size_t)n * p), V = normals(rng, (size_t)n * p, 1.0 / n),
                        t = times(rng, n), v = normals(rng, n), w(n, 1.0);
    // Replaces every time drawn by times(), including its ordinary NaN, which would break the
    // condition that NA is the only NaN among the inputs.
    for (int i = 0; i < n; ++i) t[i] = i % 2 ? (double)(i % 13) : kNA;  // NA times belong to every set
    put_na(X);
    put_na(v);
    std::vector<int> sel = {1, 2, 3, 1, 2, 3}, ev(n), lc = {0, 1, 2}, width = {1, 2}, steps = {0, 1, 0, 1};
    for (int i = 0; i < n; ++i) ev[i] = i % 3 != 0;
    std::vector<double> B0((size_t)n * n), T0(M), u(n), r0(n), g0(n), S(n), e = v, F0(4),
        right0((size_t)n * K);
    ref::glv_path(X.data(), V.data(), sel.data(), M, n, B0.data(), T0.data(), u.data());
    ref::risk(t.data(), v.data(), n, r0.data());
    ref::cox_gradient(t.data(), ev.data(), e.data(), w.data(), n, S.data(), g0.data());
    ref::factor_path(X.data(), V.data(), lc.data(), n, K, width.data(), 2, steps.data(), 4, F0.data(),
                     right0.data());
#if defined(__riscv)
    // RISC-V arithmetic returns the canonical NaN: no payload survives.
    (void)carries_na;
#else
    // Makes sure the NA really reaches the reference results; without it the comparisons below
    // could pass on data with no NaN at all.
    EXPECT_TRUE(carries_na(B0) && carries_na(r0) && carries_na(g0) && carries_na(right0));
#endif
    int ne = 0;
    // The codes in ev are only 0 and 1 here, so their plain sum is the number of events.
    for (int c : ev) ne += c;
    for (vrelko::Isa isa : supported_paths()) {
        std::vector<double> B((size_t)n * n), T(M), work(vrelko::glv_scratch_size(n));
        ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                                     work.data(), nullptr));
        // The third argument asks for the stricter comparison, in which the bits of a NaN have to
        // agree too.
        EXPECT_TRUE(same_array(B, B0, true)) << "linear hat, " << path_name(isa);
        EXPECT_TRUE(same_array(T, T0, true)) << "linear traces, " << path_name(isa);
        std::vector<double> r(n), rs(vrelko::risk_scratch_size(n));
        ASSERT_TRUE(vrelko::risk_sums(isa, t.data(), v.data(), n, r.data(), rs.data(), nullptr));
        EXPECT_TRUE(same_array(r, r0, true)) << "risk-set sums, " << path_name(isa);
        std::vector<double> g(n), gs(vrelko::cox_scratch_size(n, ne));
        ASSERT_TRUE(vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(), w.data(), gs.data(),
                                         g.data(), nullptr));
        EXPECT_TRUE(same_array(g, g0, true)) << "Cox gradient, " << path_name(isa);
        const vrelko::FactorStack f = {X.data(), V.data(), lc.data(), lc.data(), n, K, width.data(), 2};
        std::vector<double> F(4), right((size_t)n * K), fs(vrelko::factor_scratch_size(f));
        ASSERT_TRUE(vrelko::factor_path(isa, f, steps.data(), 4, F.data(), right.data(), fs.data(), nullptr));
        EXPECT_TRUE(same_array(F, F0, true)) << "factored traces, " << path_name(isa);
        EXPECT_TRUE(same_array(right, right0, true)) << "factored right, " << path_name(isa);
        std::vector<double> Bs = v;
        // Uses only the first n values of X and V, their first column. The first NA of X lies
        // within its first five values, so it takes part. Bs starts from v, whose NAs have the
        // same payload.
        vrelko::gav_update(isa, X.data(), V.data(), Bs.data(), n);
        std::vector<double> Bs0 = v;
        ref::gav_update(X.data(), V.data(), Bs0.data(), n);
        EXPECT_TRUE(same_array(Bs, Bs0, true)) << "smoother update, " << path_name(isa);
    }
}

TEST(Kernels, ColumnsTimesAVectorOnEveryPath) {
    // Each column's running sum over the rows in order, whatever the
    // blocks of columns and the tail of rows; the specials stay in their
    // column (a NaN times 0 in one, an infinity in another).
    std::mt19937_64 rng(71);
    std::vector<int> counts = path_constants([](const vrelko::PathWidths &w) { return w.lanes; });
    // One, two and three full blocks of kDotCols columns, next to the counts taken from the lanes.
    for (int m : {1, 2, 3}) counts.push_back(m * vrelko::kDotCols);
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.lanes; }, {1, 40}))
        for (int count : sweep(counts, {1})) {
            std::vector<double> X = mixed(rng, (size_t)n * count), v = mixed(rng, n);
            if (count > 3) {
                X[(size_t)n * 2] = kNaN;
                // 0.0 times the NaN in row 0 is still NaN, so a kernel may not skip rows where v
                // is zero. At n = 1 the infinity of the next column also meets this zero and gives
                // a NaN.
                v[0] = 0.0;
                X[(size_t)n * 3 + n - 1] = kInf;
            }
            std::vector<const double *> cols(count);
            std::vector<double> want(count);
            for (int j = 0; j < count; ++j) {
                cols[j] = X.data() + (size_t)j * n;
                double s = 0.0;
                // The terms are added one by one in row order, and that order fixes the rounding
                // each path has to reproduce.
                for (int r = 0; r < n; ++r) s = s + cols[j][r] * v[r];
                want[j] = s;
            }
            for (vrelko::Isa isa : supported_paths()) {
                // One element more than needed: it has to keep its 99.0, which shows a store past
                // the last column. It is removed before the comparison so that the lengths agree.
                std::vector<double> out(count + 1, 99.0);
                vrelko::dot_columns(isa, cols.data(), count, v.data(), n, out.data());
                EXPECT_EQ(out[count], 99.0) << "wrote past the columns";
                out.pop_back();
                EXPECT_TRUE(same_array(out, want)) << path_name(isa) << " n " << n << " columns " << count;
            }
        }
}
