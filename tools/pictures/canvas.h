// canvas.h - a true-colour drawing surface for the pictures, and the arithmetic they share.
// Everything here uses only +, -, *, / and sqrt on doubles (all exactly rounded), so a
// picture comes out the same on every machine.
#pragma once

#include <cstdint>
#include <vector>

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
constexpr int PICTURE_PIXELS = PICTURE_WIDTH * PICTURE_HEIGHT;
constexpr int PALETTE_BYTES = 768;
constexpr int NOT_FIXED = -1;

struct PaintColor {
    double red, green, blue;  // 0..1, clamped when turned into DAC levels
};

// A painted picture before it gets its palette. A pixel whose fixed index is not NOT_FIXED
// takes that palette index, with its colour, whatever the quantiser does with the rest.
struct Canvas {
    std::vector<PaintColor> pixels;     // PICTURE_PIXELS, row 0 first
    std::vector<int> fixed_index;  // PICTURE_PIXELS
};

// The finished picture: palette indices and 768 palette bytes, each a 6-bit DAC level c
// widened to 8 bits as (c << 2) | (c >> 4), so that a reader shifting right by 2 gets c back.
struct IndexedPicture {
    std::uint8_t pixels[PICTURE_PIXELS];
    std::uint8_t palette[PALETTE_BYTES];
};

// The colour at a point of the picture plane; pixel (x, y) covers [x, x + 1) x [y, y + 1).
using PaintSampler = PaintColor (*)(double x, double y);

void canvas_init(Canvas& canvas);

// Each pixel the mean of grid x grid samples spread evenly over it.
void canvas_render(Canvas& canvas, PaintSampler sample, int grid);

inline PaintColor color_rgb(double red, double green, double blue)
{
    return PaintColor{red, green, blue};
}
// t = 0 gives a, 1 gives b.
PaintColor color_mix(const PaintColor& a, const PaintColor& b, double t);
PaintColor color_scale(const PaintColor& c, double factor);
PaintColor color_add(const PaintColor& a, const PaintColor& b);
double clamp_unit(double v);
double smooth_step(double edge0, double edge1, double v);

// Colour ramp through stops at increasing positions; clamps outside them.
struct ColorStop {
    double at;
    PaintColor color;
};
PaintColor color_ramp(const ColorStop* stops, int count, double t);

int color_dac_level(double v);  // 0..1 to 0..63, rounded, clamped
std::uint8_t dac_level_byte(int level);

// Fixed-seed generator, the same numbers everywhere: 32-bit xorshift.
struct Xorshift {
    std::uint32_t state;
};
std::uint32_t xorshift_next(Xorshift& random);
double xorshift_unit(Xorshift& random);  // [0, 1)

// Smooth lattice noise in [0, 1), the same for the same seed; fractal_noise sums octaves
// of halving size and strength.
double smooth_noise(double x, double y, std::uint32_t seed);
double fractal_noise(double x, double y, int octaves, std::uint32_t seed);

// Adds a soft round light of the given colour centred on (x, y), radius in pixels, to the
// pixels around it; used for stars over a painted background.
void canvas_add_light(Canvas& canvas, double x, double y, double radius, const PaintColor& color);
