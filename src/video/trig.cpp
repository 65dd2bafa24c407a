// trig.cpp - cosine and sine tables of whole degrees, single precision.
#include "video/trig.h"

#include <cmath>

// Kept as-is: pi to five decimals, so the tables are slightly off the exact values
// (cos 90 degrees is about 1.3e-6), and the scenes' pictures depend on exactly these.
constexpr double PI_APPROXIMATION = 3.14159;

float cos_table[361];
float sin_table[361];

void build_trig_tables()
{
    for (int degree = 0; degree <= 360; ++degree) {
        const double angle = degree * PI_APPROXIMATION / 180;
        cos_table[degree] = static_cast<float>(std::cos(angle));
        sin_table[degree] = static_cast<float>(std::sin(angle));
    }
}
