// Each path's kernels are the code that runs when that path is asked for:
// the test build counts, from inside every kernel, its calls on each path
// (paths.h), so a dispatcher that sends one path to another's kernels, or a
// call site that calls one kernel on a fixed path, fails here.  Every call
// below names the kernels and sites it must reach, so the rare branches (the
// shifted exponentials, the Cox gradient's direct and shared kernels, the
// lazy batches) are shown to be taken on the path asked for.  A path that
// this CPU lacks cannot be run; its test is reported as skipped, not passed.
#include "test_util.h"
#include "blocks.h"

#include <functional>
#include <string>

namespace {

// The closure runs first, and then each name in reached must show a count above zero on the
// requested path. Results computed by the closures are not compared with anything here; only the
// trace is read, so the inputs just have to be valid and lead into the right branches.
struct Call {
    const char *name;
    // These strings are the keys handed to trace_calls, so they have to match the names under
    // which the kernels and sites count themselves.
    std::vector<const char *> reached;  // kernels and sites that must run
    // Runs after kernel_calls has returned, so a closure may use static data, constants and its
    // own captures, but no reference to a local of that function.
    std::function<void(vrelko::Isa)> run;
};

// A structure of risk sets over times t and events ev (one stratum).
struct Sets {
    // rs holds raw pointers into these vectors. They must not be resized once the constructor is
    // done, and a copied Sets would have an rs that still points into the source object.
    std::vector<int> order, gfirst, sfirst, st, gslot, gdest, sslot, sdest, gcode;
    vrelko::RiskSets rs;
    Sets(const std::vector<double> &t, const std::vector<int> &ev) {
        const int n = (int)t.size();
        for (auto *v : {&order, &st, &gslot, &gdest, &sslot, &sdest, &gcode}) v->assign(n, 0);
        // The number of groups G is known only after the build, so gfirst has room for n groups
        // plus the closing bound. sfirst needs 2 entries for one stratum by the same rule.
        gfirst.assign(n + 1, 0);
        sfirst.assign(2, 0);
        // Needed during construction only: rs keeps no pointer into it, so it may go when the
        // constructor ends.
        std::vector<double> bs(vrelko::build_scratch_size(n, 1));
        // The null pointers mean no entry times, no strata and no weights; the tolerance of 0.0
        // asks for no merging of near ties.
        const vrelko::CoxData d = {n, t.data(), nullptr, ev.data(), nullptr, 1, nullptr, 0.0};
        // The null outputs, three for entry times and one for weights, match the null inputs in d.
        const vrelko::RiskArrays a = {order.data(), gfirst.data(), sfirst.data(), st.data(),
                                      nullptr, nullptr, nullptr, gslot.data(), gdest.data(),
                                      sslot.data(), sdest.data(), nullptr};
        const int G = vrelko::risk_sets_build(d, a, bs.data());
        // Must follow the build, since it reads the order, group bounds and statuses written there
        // as well as the returned G.
        vrelko::risk_sets_codes(order.data(), gfirst.data(), st.data(), nullptr, G, n, gcode.data(), nullptr);
        // The nulls repeat the choice of no weights and no entry times; the final true selects
        // Efron's handling of ties.
        rs = {n, G, 1, order.data(), gfirst.data(), sfirst.data(), st.data(), nullptr, nullptr,
              nullptr, nullptr, gslot.data(), gdest.data(), sslot.data(), sdest.data(), gcode.data(), nullptr, true};
    }
};

// The boosting problem of p linear columns of x (n rows) and no smoothers.
vrelko::BoostProblem linear_problem(const double *const *cols, int p, const double *y, int n,
                                    int mstop, bool lazy) {
    // The returned problem keeps this pointer, so the array has to outlive the call, hence static.
    // One entry serves as both width and skip because there are 0 smoothers to look up.
    static const int none[] = {0};
    // cols and y are borrowed as well: the caller keeps both alive for as long as the problem is
    // used.
    return {n, p, 0, cols, nullptr, nullptr, none, none, nullptr, y, nullptr, 0.1, mstop, lazy};
}

// One call of every core function that runs a kernel, on small inputs.
std::vector<Call> kernel_calls() {
    // expect_kernels_of builds this list twice, so every shared input below is refilled with the
    // same values on each call.
    std::vector<Call> calls;
    const int n = 40;
    // Static because the closures read these vectors after this function has returned; being
    // static, they also need no capture.
    static std::vector<double> x, v, t, e, w;
    // 3 * n values serve as three columns of 40 rows, starting at offsets 0, n and 2 * n.
    x.assign(3 * n, 0.0);
    v.assign(3 * n, 0.0);
    t.assign(n, 0.0);
    e.assign(n, 1.0);
    w.assign(n, 1.0);
    for (int i = 0; i < 3 * n; ++i) {
        // x cycles through -3 to 3 and v through -0.05 to 0.05. For i = 8, x is 1 - 3 = -2 and v
        // is (3 - 2) / 40 = 0.025.
        x[i] = (i % 7) - 3.0;
        v[i] = ((i % 5) - 2.0) / n;
    }
    // Nine distinct times over 40 rows: times 0 to 3 are held by five rows each and times 4 to 8
    // by four, so every time is tied.
    for (int i = 0; i < n; ++i) t[i] = i % 9;
    static std::vector<int> ev(n), codes(n);
    for (int i = 0; i < n; ++i) {
        // As 9 is a multiple of 3, i % 3 equals t % 3: all rows at times 0, 3 and 6 are censored,
        // and all rows at the other six times are events. That makes 26 events, each tied with
        // others.
        ev[i] = i % 3 != 0;
        // Codes run from 1 to 4, not from 0; i = 5 gives 2.
        codes[i] = 1 + i % 4;
    }
    // The capture list can stay empty: n is a constant initialised with a literal, and x and v are
    // static.
    calls.push_back({"glv_path", {"glv_block"}, [](vrelko::Isa isa) {
                         const int sel[] = {1, 2, 1};
                         std::vector<double> B(n * n), T(3), work(vrelko::glv_scratch_size(n));
                         vrelko::glv_path(isa, x.data(), v.data(), sel, 3, n, B.data(), T.data(),
                                          work.data(), nullptr);
                     }});
    calls.push_back({"gav_update", {"gav_update"}, [](vrelko::Isa isa) {
                         std::vector<double> B(x.size());
                         vrelko::gav_update(isa, x.data(), v.data(), B.data(), (int)B.size());
                     }});
    calls.push_back({"risk_sums", {"risk_block"}, [](vrelko::Isa isa) {
                         std::vector<double> out(n), s(vrelko::risk_scratch_size(n));
                         vrelko::risk_sums(isa, t.data(), x.data(), n, out.data(), s.data(), nullptr);
                     }});
    // The tied event times lead to the quotient and shared kernels; the entry over distinct times
    // further down covers grad_direct.
    calls.push_back({"cox_gradient over tied times", {"grad_quotients", "grad_shared"}, [](vrelko::Isa isa) {
                         // ev holds 0 or 1, so its sum is the number of events, which the scratch
                         // size depends on.
                         int ne = 0;
                         for (int c : ev) ne += c;
                         std::vector<double> out(n), s(vrelko::cox_scratch_size(n, ne));
                         vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(), w.data(),
                                              s.data(), out.data(), nullptr);
                     }});
    calls.push_back({"factor_path", {"coef_product", "combine_rows", "cross_rows"}, [](vrelko::Isa isa) {
                         // The widths 1 and 2 add up to the 3 columns of the stack, and the steps
                         // come back to block 0 after visiting block 1.
                         const int lc[] = {0, 1, 2}, width[] = {1, 2}, steps[] = {0, 1, 0};
                         const vrelko::FactorStack f = {x.data(), v.data(), lc, lc, n, 3, width, 2};
                         std::vector<double> T(3), right(3 * n), s(vrelko::factor_scratch_size(f));
                         vrelko::factor_path(isa, f, steps, 3, T.data(), right.data(), s.data(), nullptr);
                     }});
    calls.push_back({"cross_product", {"cross_rows"}, [](vrelko::Isa isa) {
                         const double *cols[] = {x.data(), x.data() + n, x.data() + 2 * n};
                         std::vector<double> C(9), s(vrelko::cross_scratch_size(3, 3));
                         vrelko::cross_product(isa, cols, 3, cols, 3, w.data(), n, true, C.data(),
                                               s.data(), nullptr);
                     }});
    calls.push_back({"muladd_peak", {"muladd_peak"}, [](vrelko::Isa isa) { vrelko::muladd_peak(isa, 4, 1.0, 1.0); }});
    calls.push_back({"group_code_range", {"code_range"}, [](vrelko::Isa isa) {
                         int m;
                         vrelko::group_code_range(isa, codes.data(), n, &m);
                     }});
    calls.push_back({"weighted_totals", {"total_lanes"}, [](vrelko::Isa isa) {
                         vrelko::weighted_totals(isa, x.data(), w.data(), n);
                     }});
    // Two linear columns and one smoother of width 1, hence 3 entries in excluded. With 5 steps,
    // inc and path hold one entry a step and risk holds one more.
    calls.push_back({"boost_l2", {"cross_rows"}, [](vrelko::Isa isa) {
                         const double *cols[] = {x.data(), x.data() + n};
                         const double *left[] = {x.data() + 2 * n}, *right[] = {v.data() + 2 * n};
                         const int width[] = {1}, skip[] = {0};
                         const vrelko::BoostProblem b = {n, 2, 1, cols, left, right, width, skip,
                                                         nullptr, v.data(), nullptr, 0.1, 5, false};
                         Blocks held;
                         const vrelko::BoostMemory mem = held.memory();
                         std::vector<int> path(5), excluded(3);
                         std::vector<double> inc(5), risk(6), df(5);
                         vrelko::boost_l2(isa, b, mem, path.data(), inc.data(), risk.data(), df.data(),
                                          excluded.data(), nullptr);
                     }});
    calls.push_back({"boost_cross and boost_l2_summaries", {"cross_rows"}, [](vrelko::Isa isa) {
                         const double *cols[] = {x.data(), x.data() + n};
                         const double *left[] = {x.data() + 2 * n}, *right[] = {v.data() + 2 * n};
                         const int width[] = {1}, skip[] = {0};
                         const vrelko::BoostProblem b = {n, 2, 1, cols, left, right, width, skip,
                                                         nullptr, v.data(), nullptr, 0.1, 5, false};
                         std::vector<double> G(16), H(4), scratch(vrelko::boost_cross_scratch_size(b));
                         // Has to run before the summaries are used: it fills G and H, which stand
                         // in for the rows in the second call. The trace is cleared once per
                         // entry, so the counts cover both calls together.
                         vrelko::boost_cross(isa, b, G.data(), H.data(), scratch.data(), nullptr);
                         const vrelko::BoostSummaries sb = {2, 1, width, skip, G.data(), H.data(), false, 0.1, 5, true};
                         Blocks held;
                         std::vector<int> path(5), excluded(3);
                         std::vector<double> inc(5), risk(6), df(5);
                         vrelko::boost_l2_summaries(isa, sb, held.memory(), path.data(), inc.data(), risk.data(),
                                                    df.data(), excluded.data(), nullptr);
                     }});
    calls.push_back({"sets_gradient and boost_cox", {"exp_block"}, [](vrelko::Isa isa) {
                         Sets sets(t, ev);
                         const vrelko::RiskSets &rs = sets.rs;
                         // eta is a copy because boost_cox updates it in place, and v is shared
                         // with the other entries.
                         std::vector<double> s(vrelko::sets_scratch_size(rs)), out(n), eta = v;
                         vrelko::sets_gradient(isa, rs, v.data(), out.data(), nullptr,
                                               vrelko::sets_scratch(rs, s.data()));
                         const double *cols[] = {x.data()};
                         std::vector<int> path(3);
                         std::vector<double> inc(3), risk(4), xtx(1),
                             bscr(vrelko::boost_cox_scratch_size(rs, 1));
                         vrelko::boost_cox(isa, rs, cols, 1, 0.1, 3, eta.data(), path.data(), inc.data(),
                                           risk.data(), xtx.data(), bscr.data(), nullptr);
                     }});
    // The families' step loop: its one pass a step over the rows, the
    // other columns' sums after it.
    for (const vrelko::FamilyKind kind : {vrelko::kBinomial, vrelko::kPoisson}) {
        const bool binomial = kind == vrelko::kBinomial;
        // kind is captured by value, since the loop variable is gone by the time the closure runs.
        // The two names keep failures of the two families apart.
        calls.push_back({binomial ? "boost_family, binomial" : "boost_family, poisson",
                         {"family_pass", "dot_columns", "cross_rows"}, [kind](vrelko::Isa isa) {
                         const double *cols[] = {x.data(), x.data() + n};
                         const double *left[] = {x.data() + 2 * n}, *right[] = {v.data() + 2 * n};
                         const int width[] = {1};
                         const vrelko::Learners lr = {n, 2, 1, cols, left, right, width, w.data(), 0, nullptr, nullptr, nullptr};
                         const vrelko::Family fam = {kind, 0.5, -1.0};
                         std::vector<double> y(n), f0(n, 0.0), scratch(vrelko::boost_family_scratch_size(lr)),
                             inc(3), risk(4), f(n);
                         // Alternating 0 and 1 is a valid response for both families, as binary
                         // outcomes and as counts.
                         for (int i = 0; i < n; ++i) y[i] = i % 2;
                         std::vector<int> path(3);
                         int at;
                         vrelko::boost_family(isa, lr, fam, y.data(), f0.data(), 0.1, 3, scratch.data(), path.data(),
                                              inc.data(), risk.data(), f.data(), &at, nullptr);
                     }});
    }
    // Rare branches.
    calls.push_back({"cox_gradient over distinct times", {"grad_direct"}, [](vrelko::Isa isa) {
                         std::vector<double> td(n), out(n);
                         // Times run 40, 39, down to 1, so no two rows are tied, unlike the shared
                         // t.
                         for (int i = 0; i < n; ++i) td[i] = n - i;
                         int ne = 0;
                         for (int c : ev) ne += c;
                         std::vector<double> s(vrelko::cox_scratch_size(n, ne));
                         vrelko::cox_gradient(isa, n, ne, td.data(), ev.data(), e.data(), w.data(),
                                              s.data(), out.data(), nullptr);
                     }});
    calls.push_back({"sets_gradient where the exponentials overflow", {"exp_block", "shifted exponentials"},
                     [](vrelko::Isa isa) {
                         Sets sets(t, ev);
                         // exp(800) is beyond the largest double, which is passed at about 709.78,
                         // so plain exponentials would be infinite and the shifted ones have to be
                         // used.
                         std::vector<double> big(n, 800.0), s(vrelko::sets_scratch_size(sets.rs)), out(n);
                         double ll;
                         vrelko::sets_gradient(isa, sets.rs, big.data(), out.data(), &ll,
                                               vrelko::sets_scratch(sets.rs, s.data()));
                     }});
    calls.push_back({"lazy boost_l2", {"cross_rows", "lazy batch"}, [](vrelko::Isa isa) {
                         // More columns than two of the path's batches: the
                         // first one the path forms is full.
                         const int p = 2 * vrelko::path_widths(64).lazy_cols + 1;
                         // p is sized from the 64-byte width whatever isa is, so the same problem
                         // is used on every path.
                         std::vector<double> xl((size_t)n * p);
                         // 7919 leaves 2 modulo 13, so i = 1 gives 2 - 6 = -4 and i = 7 gives 1 -
                         // 6 = -5. Values stay within -6 to 6, and neighbouring columns differ
                         // because 40 rows is not a multiple of 13.
                         for (size_t i = 0; i < xl.size(); ++i) xl[i] = (double)((i * 7919) % 13) - 6.0;
                         std::vector<const double *> cols(p);
                         for (int j = 0; j < p; ++j) cols[j] = xl.data() + (size_t)j * n;
                         const vrelko::BoostProblem b = linear_problem(cols.data(), p, v.data(), n, 5, true);
                         Blocks held;
                         std::vector<int> path(5), excluded(p);
                         std::vector<double> inc(5), risk(6), df(5);
                         vrelko::boost_l2(isa, b, held.memory(), path.data(), inc.data(), risk.data(),
                                          df.data(), excluded.data(), nullptr);
                     }});
    return calls;
}

// Every kernel call on the path isa counts on that path only.
void expect_kernels_of(vrelko::Isa isa) {
    // The comparison below takes the last entry as the highest runnable path, so it relies on the
    // list being in ascending enum order without gaps. GTEST_SKIP returns from this function,
    // which is the whole body of each test.
    const std::vector<vrelko::Isa> have = supported_paths();
    if (isa > have.back()) GTEST_SKIP() << path_name(isa) << " is not runnable on this CPU";
    for (const Call &c : kernel_calls()) {
        // Counts build up across calls. Without clearing, cross_rows reached by one entry would
        // satisfy the check of a later entry that never got there.
        vrelko::trace_clear();
        c.run(isa);
        // Covers kernels that an entry runs without listing them; the loop after it shows that the
        // listed ones did run.
        EXPECT_TRUE(ran_only(isa)) << c.name;
        for (const char *k : c.reached) EXPECT_GT(trace_calls(k, isa), 0u) << c.name << " never reached " << k;
    }
    // The lazy mode forms its path's batch of columns at a time.
    vrelko::trace_clear();
    // Run alone after a clear, so the largest batch read below comes from this entry. The name is
    // compared as a string because == on two char pointers would compare addresses; renaming the
    // entry means changing it here too.
    for (const Call &c : kernel_calls())
        if (std::string(c.name) == "lazy boost_l2") c.run(isa);
    const vrelko::TraceEntry *lazy = vrelko::traced("lazy batch");
    // Ends the function on failure, before the pointer is dereferenced.
    ASSERT_NE(lazy, nullptr);
    // Equality, not a lower bound: a batch sized for another path's width would differ wherever
    // the two widths give different column counts.
    EXPECT_EQ(lazy->largest[isa], vrelko::path_widths(vrelko::kPathBytes[isa]).lazy_cols)
        << "lazy batch on " << path_name(isa);
}

}  // namespace

// One test per path, so a path the CPU lacks shows up as its own skip while the others still
// report.
TEST(Dispatch, PortableKernelsRunOnThePortablePath) { expect_kernels_of(vrelko::kPortable); }
TEST(Dispatch, Avx2KernelsRunOnTheAvx2Path) { expect_kernels_of(vrelko::kAvx2); }
TEST(Dispatch, Avx512KernelsRunOnTheAvx512Path) { expect_kernels_of(vrelko::kAvx512); }
