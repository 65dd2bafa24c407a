// trig_test.cpp - the cosine and sine tables, against values worked out for pi = 3.14159.
#include "video/trig.h"

#include <gtest/gtest.h>

struct TrigCase {
    int degree;
    double cosine, sine;
    double tolerance;  // 0: the float must be exactly this
};

// With pi short by 2.65359e-6, i degrees stand for i * (1 - 8.4466e-7) true degrees: the
// small values are that shortfall's sine, the rest the nearest floats of the true results.
constexpr TrigCase TRIG_CASES[] = {
    {0, 1.0, 0.0, 0},
    {45, 0.70710725, 0.70710629, 5e-8},
    {90, 1.3267949e-6, 1.0, 5e-13},
    {180, -1.0, 2.6535897e-6, 5e-13},
    {270, -3.9803849e-6, -1.0, 5e-13},
    {360, 1.0, -5.3071794e-6, 5e-13},
};

TEST(Trig, TablesHoldTheShortPisCosinesAndSinesInSinglePrecision)
{
    build_trig_tables();
    for (const TrigCase& c : TRIG_CASES) {
        SCOPED_TRACE(c.degree);
        if (c.tolerance == 0) {
            EXPECT_EQ(cos_table[c.degree], static_cast<float>(c.cosine));
            EXPECT_EQ(sin_table[c.degree], static_cast<float>(c.sine));
        } else {
            EXPECT_NEAR(cos_table[c.degree], c.cosine, c.tolerance);
            EXPECT_NEAR(sin_table[c.degree], c.sine, c.tolerance);
        }
    }
    // The tables' precision, not their rounding, would make these equal.
    EXPECT_NE(cos_table[45], sin_table[45]);
    EXPECT_EQ(sin_table[90], 1.0f);
    EXPECT_EQ(cos_table[180], -1.0f);
    EXPECT_EQ(sin_table[270], -1.0f);
}
