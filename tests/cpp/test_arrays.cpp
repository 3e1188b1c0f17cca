// The core's exported array functions on their own.
#include "test_util.h"
#include "reference.h"

#include <climits>

TEST(DvecImat, DiagonalTermRoundsAsWritten) {
    double V = 0.1, B = 0.7, u = -1;
    C_dvecImat(&V, 1, 0, &B, &u);
    EXPECT_TRUE(same_bits(u, 0.030000000000000006));
    V = -0.0;
    B = 0.0;
    C_dvecImat(&V, 1, 0, &B, &u);
    EXPECT_TRUE(same_bits(u, 0.0));
    // n <= 0 touches nothing, so null pointers are fine.
    C_dvecImat(nullptr, 0, 5, nullptr, nullptr);
    C_dvecImat(nullptr, -3, 5, nullptr, nullptr);
    C_updateB(nullptr, 0, nullptr, 5, nullptr);
}

TEST(DvecImat, AccumulatesInPlaceEvenWhenUOverlapsV) {
    // u written over column 1 of V: later terms read the values already
    // written, exactly as the reference loop does.
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z;
    const int n = 9;
    std::vector<double> V(2 * n), B(n * n);
    for (double &x : V) x = z(rng);
    for (double &x : B) x = z(rng) / n;
    std::vector<double> V2 = V;
    C_dvecImat(V.data(), n, 1, B.data(), V.data() + n);
    // The reference reads V afresh too.
    ref::dvecImat(V2.data(), n, 1, B.data(), V2.data() + n);
    EXPECT_TRUE(same_array(V, V2));
}

TEST(UpdateB, RankOneUpdateMatchesReference) {
    std::mt19937_64 rng(12);
    std::normal_distribution<double> z;
    for (int n : {1, 2, 5, 17}) {
        std::vector<double> X(3 * n), u(n), B(n * n);
        for (double &x : X) x = z(rng);
        for (double &x : u) x = z(rng);
        for (double &x : B) x = z(rng);
        std::vector<double> B2 = B;
        C_updateB(B.data(), n, X.data(), 2, u.data());
        ref::updateB(B2.data(), n, X.data(), 2, u.data());
        EXPECT_TRUE(same_array(B, B2)) << "n = " << n;
    }
}

TEST(Intmax, LargestNonMissingAndAtLeastZero) {
    int a[] = {-3, vrelko::kNaInt, -1}, b[] = {5, 7, 7, 2}, c[] = {vrelko::kNaInt, INT_MAX - 1, 3};
    EXPECT_EQ(C_intmax(a, 3), 0);
    EXPECT_EQ(C_intmax(b, 4), 7);
    EXPECT_EQ(C_intmax(b, 0), 0);
    EXPECT_EQ(C_intmax(b, -2), 0);
    EXPECT_EQ(C_intmax(c, 3), INT_MAX - 1);
}
