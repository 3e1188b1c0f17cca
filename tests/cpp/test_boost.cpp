// The cross-product kernel on every path against the plain loop, bit for
// bit, at and around its block and chunk sizes; the boosting path the same
// on every path and equal to the step-by-step loop over the rows.
#include "test_util.h"
#include "reference.h"
#include "blocks.h"
#include "sizes.h"

#include <algorithm>
#include <limits>

namespace {

// Mixed magnitudes (2^-20 to 2^20), so that sums round.
std::vector<double> mixed(std::mt19937_64 &rng, size_t count) {
    std::normal_distribution<double> z;
    std::vector<double> v(count);
    for (double &x : v) x = std::ldexp(z(rng), (int)(rng() % 41) - 20);
    return v;
}

std::vector<const double *> columns(const std::vector<double> &x, int n, int count) {
    std::vector<const double *> c(count > 0 ? count : 1);
    for (int j = 0; j < count; ++j) c[j] = x.data() + (ptrdiff_t)j * n;
    return c;
}

}  // namespace

TEST(Cross, EveryPathAtAndAroundItsBlocksAndChunks) {
    std::mt19937_64 rng(31);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each dimension swept against one, a partial and two full blocks and a
    // partial of the other; the symmetric form over the sweep of A.
    const std::vector<int> as = cross_a_sizes(), bs = cross_b_sizes();
    const int wb = 2 * vrelko::kMaxCrossCols + 1, wa = 2 * vrelko::kMaxCrossRows + 1;
    std::vector<std::pair<int, int>> shapes;
    for (int nA : as)
        for (int nB : {1, 5, wb}) shapes.push_back({nA, nB});
    for (int nB : bs)
        for (int nA : {1, 3, wa})
            if (nB != 1 && nB != 5 && nB != wb) shapes.push_back({nA, nB});
    for (vrelko::Isa isa : supported_paths()) {
        EXPECT_EQ(vrelko::cross_block_cols(isa), vrelko::path_widths(vrelko::kPathBytes[isa]).cross_cols);
        for (const auto &shape : shapes) {
            const int nA = shape.first, nB = shape.second;
            // Rows around the chunks of the plain form, and of the
            // symmetric one (the columns of A as B) where it runs.
            const auto rows_around = [](int chunk) {
                return std::set<int>{0, 1, 5, chunk - 1, chunk, chunk + 1, 2 * chunk + 1};
            };
            std::set<int> ns = rows_around(vrelko::cross_chunk_rows(nB));
            const std::set<int> sym = rows_around(vrelko::cross_chunk_rows(nA));
            if (nB == 1) ns.insert(sym.begin(), sym.end());
            {
                for (int n : ns) {
                    std::vector<double> a = mixed(rng, (size_t)n * nA), b = mixed(rng, (size_t)n * nB),
                                        w = mixed(rng, n);
                    if (n > 3 && nA > 1) {
                        a[1] = nan;
                        a[n + 2] = -0.0;
                        b[n - 1] = inf;
                    }
                    const auto A = columns(a, n, nA), B = columns(b, n, nB);
                    // The scratch as another call may leave it: nothing read before it is written.
                    std::vector<double> scratch(vrelko::cross_scratch_size(nA, nB), nan);
                    for (const double *wt : {(const double *)nullptr, (const double *)w.data()}) {
                        std::vector<double> C0((size_t)nA * nB), C((size_t)nA * nB, 99.0);
                        ref::cross_product(A.data(), nA, B.data(), nB, wt, n, C0.data());
                        ASSERT_TRUE(vrelko::cross_product(isa, A.data(), nA, B.data(), nB, wt, n, false,
                                                          C.data(), scratch.data(), nullptr));
                        EXPECT_TRUE(same_array(C, C0)) << path_name(isa) << " " << nA << " x " << nB << ", n = " << n;
                    }
                    if (nB != 1 || !sym.count(n)) continue;
                    // The symmetric form: the upper triangle summed, the lower mirrored.
                    std::vector<double> S0((size_t)nA * nA), S((size_t)nA * nA, 99.0),
                        sscratch(vrelko::cross_scratch_size(nA, nA), nan);
                    ref::cross_product(A.data(), nA, A.data(), nA, w.data(), n, S0.data());
                    for (int j = 0; j < nA; ++j)
                        for (int i = j + 1; i < nA; ++i) S0[i + (size_t)j * nA] = S0[j + (size_t)i * nA];
                    ASSERT_TRUE(vrelko::cross_product(isa, A.data(), nA, A.data(), nA, w.data(), n, true,
                                                      S.data(), sscratch.data(), nullptr));
                    EXPECT_TRUE(same_array(S, S0)) << path_name(isa) << " symmetric " << nA << ", n = " << n;
                }
            }
        }
    }
}

TEST(Cross, AScratchForSomeColumnsOfBServesFewer) {
    // The lazy mode's batches of B may be short: a chunk of fewer columns
    // holds more rows (and more lines of the next chunk to fetch), all
    // within the scratch sized for the full batch.  Canaries past its end
    // stay as they were; the scratch starts as another call may leave it
    // (with fewer rows than a chunk, only the rows used are cleared).  With
    // 30 columns of A the next chunk's lines of A are fetched too.
    std::mt19937_64 rng(32);
    const int most = 2 * vrelko::kMaxCrossCols;
    for (int nA : {200, 30})
        for (int n : {3 * vrelko::cross_chunk_rows(1) + 5, 37}) {
            // B: the first nB of the columns (at least most of them).
            const int cols = nA > most ? nA : most;
            std::vector<double> a = mixed(rng, (size_t)n * cols);
            const auto A = columns(a, n, cols);
            const size_t size = vrelko::cross_scratch_size(nA, most);
            for (vrelko::Isa isa : supported_paths())
                for (int nB = 1; nB <= most; ++nB) {
                    std::vector<double> scratch(size + 64, -7.0), C((size_t)nA * nB), C0((size_t)nA * nB);
                    ref::cross_product(A.data(), nA, A.data(), nB, nullptr, n, C0.data());
                    ASSERT_TRUE(vrelko::cross_product(isa, A.data(), nA, A.data(), nB, nullptr, n, false, C.data(),
                                                      scratch.data(), nullptr));
                    EXPECT_TRUE(same_array(C, C0)) << path_name(isa) << " nB = " << nB;
                    EXPECT_TRUE(std::all_of(scratch.begin() + size, scratch.end(), [](double v) { return v == -7.0; }))
                        << path_name(isa) << " nB = " << nB;
                }
        }
}

namespace {

// A problem with linear and smoother base-learners, weights (some zero), a
// zero column, and its data.
struct Problem {
    int n, p, nb;
    std::vector<double> x, y, w, ones;
    std::vector<std::vector<double>> left, right;
    std::vector<int> width, skip;
    std::vector<const double *> xc, lp, rp;
    vrelko::BoostProblem get(bool lazy, int mstop, bool offset) {
        xc = columns(x, n, p);
        lp.clear();
        rp.clear();
        for (int s = 0; s < nb; ++s) {
            lp.push_back(left[s].data());
            rp.push_back(right[s].data());
        }
        return {n, p, nb, xc.data(), lp.data(), rp.data(), width.data(), skip.data(), w.data(),
                y.data(), offset ? ones.data() : nullptr, 0.3, mstop, lazy};
    }
};

Problem problem(std::mt19937_64 &rng, int n, int p, int nb) {
    Problem q;
    q.n = n;
    q.p = p;
    q.nb = nb;
    std::normal_distribution<double> z;
    q.x.resize((size_t)n * p);
    for (double &v : q.x) v = z(rng);
    if (p > 1)
        for (int i = 0; i < n; ++i) q.x[(size_t)(p / 2) * n + i] = 0.0;  // a zero column
    q.y.resize(n);
    for (int i = 0; i < n; ++i) q.y[i] = (p ? 2.0 * q.x[i] : 0.0) + std::sin(i * 0.1) + z(rng);
    q.w.resize(n);
    for (int i = 0; i < n; ++i) q.w[i] = i % 7 == 0 ? 0.0 : 0.5 + (double)(rng() % 8) / 4.0;
    q.ones.assign(n, 1.0);
    for (int s = 0; s < nb; ++s) {
        const int k = 1 + s % 4;
        std::vector<double> L((size_t)n * k), R((size_t)n * k);
        for (double &v : L) v = z(rng);
        for (double &v : R) v = z(rng) / n;
        q.left.push_back(L);
        q.right.push_back(R);
        q.width.push_back(k);
        q.skip.push_back(0);
    }
    return q;
}

// The same path from the rows: every step fits each base-learner to the
// residual and takes the smallest weighted RSS.
std::vector<int> row_path(const Problem &q, double nu, int mstop, std::vector<double> &risk) {
    const int n = q.n;
    std::vector<double> r = q.y, f(n);
    std::vector<int> path;
    auto rss_of = [&](const std::vector<double> &fit) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) s = s + q.w[i] * (r[i] - fit[i]) * (r[i] - fit[i]);
        return s;
    };
    for (int m = 0; m < mstop; ++m) {
        int best = -1;
        double low = std::numeric_limits<double>::infinity();
        std::vector<double> bestfit;
        for (int j = 0; j < q.p + q.nb; ++j) {
            std::vector<double> fit(n, 0.0);
            if (j < q.p) {
                const double *xj = q.x.data() + (size_t)j * n;
                double num = 0.0, den = 0.0;
                for (int i = 0; i < n; ++i) {
                    num = num + xj[i] * q.w[i] * r[i];
                    den = den + xj[i] * q.w[i] * xj[i];
                }
                if (!(den > 0.0)) continue;
                for (int i = 0; i < n; ++i) fit[i] = num / den * xj[i];
            } else {
                const int s = j - q.p, k = q.width[s];
                for (int c = 0; c < k; ++c) {
                    double zc = 0.0;
                    for (int i = 0; i < n; ++i) zc = zc + q.right[s][(size_t)c * n + i] * r[i];
                    for (int i = 0; i < n; ++i) fit[i] = fit[i] + q.left[s][(size_t)c * n + i] * zc;
                }
            }
            const double v = rss_of(fit);
            if (v < low) {
                low = v;
                best = j;
                bestfit = fit;
            }
        }
        path.push_back(best);
        for (int i = 0; i < n; ++i) r[i] = r[i] - nu * bestfit[i];
        risk.push_back(rss_of(std::vector<double>(n, 0.0)));
    }
    return path;
}

}  // namespace

TEST(Boost, SameBitsOnEveryPathAndThePathOfTheRowLoop) {
    std::mt19937_64 rng(41);
    for (int p : {0, 1, 9, 40}) {
        for (int nb : {0, 3}) {
            if (p + nb == 0) continue;
            for (int n : {30, 300}) {
                Problem q = problem(rng, n, p, nb);
                const int M = 60;
                std::vector<double> risk0;
                const std::vector<int> want = row_path(q, 0.3, M, risk0);
                std::vector<int> path0;
                std::vector<double> inc0, r0, d0;
                for (bool lazy : {false, true}) {
                    for (vrelko::Isa isa : supported_paths()) {
                        Blocks pool;
                        const vrelko::BoostMemory mem = pool.memory();
                        std::vector<int> path(M), excluded(p + nb);
                        std::vector<double> inc((size_t)M * 4), risk(M + 1), df(M);
                        ASSERT_EQ(vrelko::boost_l2(isa, q.get(lazy, M, true), mem, path.data(), inc.data(),
                                                   risk.data(), df.data(), excluded.data(), nullptr), 0);
                        EXPECT_EQ(path, want) << path_name(isa) << " p = " << p << " nb = " << nb;
                        for (int m = 0; m < M; ++m)
                            EXPECT_NEAR(risk[m + 1], risk0[m], 1e-10 * risk0[m]) << m;
                        if (p > 1) {
                            EXPECT_EQ(excluded[p / 2], 1);
                        }
                        if (path0.empty() || lazy) {
                            if (isa == vrelko::kPortable) {
                                path0 = path;
                                inc0 = inc;
                                r0 = risk;
                                d0 = df;
                            }
                        }
                        EXPECT_TRUE(same_array(inc, inc0)) << path_name(isa) << (lazy ? " lazy" : "");
                        EXPECT_TRUE(same_array(risk, r0)) << path_name(isa) << (lazy ? " lazy" : "");
                        EXPECT_TRUE(same_array(df, d0)) << path_name(isa) << (lazy ? " lazy" : "");
                    }
                }
            }
        }
    }
}

TEST(Boost, EveryPathGivesThePortableBitsAcrossTheCrossProductsConstants) {
    // Linear learners from the sweep of the cross product's columns (its
    // blocks, the lazy batches, the padding threshold) and a few smoothers;
    // enough steps to touch most of the columns.
    std::mt19937_64 rng(43);
    for (int p : cross_b_sizes()) {
        Problem q = problem(rng, 50, p, p % 2 ? 2 : 0);
        const int M = 2 * p + 10;
        for (bool lazy : {false, true}) {
            std::vector<int> path0;
            std::vector<double> inc0, r0, d0;
            for (vrelko::Isa isa : supported_paths()) {
                Blocks pool;
                std::vector<int> path(M), excluded(p + q.nb);
                std::vector<double> inc((size_t)M * 4), risk(M + 1), df(M);
                ASSERT_EQ(vrelko::boost_l2(isa, q.get(lazy, M, true), pool.memory(), path.data(), inc.data(),
                                           risk.data(), df.data(), excluded.data(), nullptr), 0);
                if (isa == vrelko::kPortable) {
                    path0 = path;
                    inc0 = inc;
                    r0 = risk;
                    d0 = df;
                }
                const char *mode = lazy ? " lazy" : "";
                EXPECT_EQ(path, path0) << path_name(isa) << " p = " << p << mode;
                EXPECT_TRUE(same_array(inc, inc0)) << path_name(isa) << " p = " << p << mode;
                EXPECT_TRUE(same_array(risk, r0)) << path_name(isa) << " p = " << p << mode;
                EXPECT_TRUE(same_array(df, d0)) << path_name(isa) << " p = " << p << mode;
            }
        }
    }
}

// The summaries of the rows and the path from them: the bits of the dense
// fit on every path, with and without the estimated offset's ones.
TEST(Boost, PathFromSummariesIsTheDenseFit) {
    std::mt19937_64 rng(47);
    for (int p : {0, 3, 40}) {
        for (int nb : {0, 2}) {
            if (p + nb == 0) continue;
            Problem q = problem(rng, 200, p, nb);
            const int M = 50;
            for (bool offset : {false, true}) {
                for (vrelko::Isa isa : supported_paths()) {
                    const vrelko::BoostProblem b = q.get(false, M, offset);
                    Blocks pool;
                    std::vector<int> path(M), excluded(p + nb), path2(M), excluded2(p + nb);
                    std::vector<double> inc((size_t)M * 4), risk(M + 1), df(M), inc2(inc.size()),
                        risk2(M + 1), df2(M);
                    ASSERT_EQ(vrelko::boost_l2(isa, b, pool.memory(), path.data(), inc.data(), risk.data(),
                                               df.data(), excluded.data(), nullptr), 0);
                    int Kr = 0;
                    for (int w : q.width) Kr += w;
                    const int Kz = p + Kr + (offset ? 1 : 0) + 1;
                    std::vector<double> G((size_t)Kz * Kz, 99.0), H((size_t)Kr * Kz + 1, 99.0),
                        scratch(vrelko::boost_cross_scratch_size(b));
                    ASSERT_TRUE(vrelko::boost_cross(isa, b, G.data(), H.data(), scratch.data(), nullptr));
                    const vrelko::BoostSummaries sb = {p, nb, q.width.data(), q.skip.data(), G.data(),
                                                       H.data(), offset, 0.3, M, true};
                    ASSERT_EQ(vrelko::boost_l2_summaries(isa, sb, pool.memory(), path2.data(), inc2.data(),
                                                         risk2.data(), df2.data(), excluded2.data(), nullptr),
                              0);
                    EXPECT_EQ(path2, path) << path_name(isa);
                    EXPECT_EQ(excluded2, excluded) << path_name(isa);
                    EXPECT_TRUE(same_array(inc2, inc) && same_array(risk2, risk) && same_array(df2, df))
                        << path_name(isa) << " p = " << p << " nb = " << nb << (offset ? " offset" : "");
                }
            }
        }
    }
}

TEST(Boost, NoSelectableLearnerIsReported) {
    std::mt19937_64 rng(43);
    Problem q = problem(rng, 20, 1, 1);
    for (double &v : q.x) v = 0.0;
    q.skip[0] = 1;
    Blocks pool;
    const vrelko::BoostMemory mem = pool.memory();
    std::vector<int> path(3), excluded(2);
    std::vector<double> inc(12), risk(4), df(3);
    EXPECT_EQ(vrelko::boost_l2(vrelko::kPortable, q.get(false, 3, false), mem, path.data(), inc.data(),
                               risk.data(), df.data(), excluded.data(), nullptr), 2);
}
