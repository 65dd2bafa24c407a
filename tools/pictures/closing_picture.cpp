// closing_picture.cpp - the closing picture: a ringed planet rising over a city at night.
#include "pictures/lettering.h"
#include "pictures/painters.h"
#include "pictures/quantize.h"

#include <cmath>
#include <cstdint>
#include <iterator>

// The top of the sky is one flat colour kept at entry 0: the screen shows entry 0 before
// the picture comes in and along its top row, which the picture never covers.
constexpr ReservedColor SKY_TOP = {0, 1, 1, 5};
constexpr double SKY_FLAT_ROWS = 24;

constexpr double WATERLINE = 160;
constexpr double PLANET_X = 226, PLANET_Y = 112, PLANET_RADIUS = 46;
// The rings lie in a plane tilted 14 degrees, seen almost edge-on.
constexpr double RING_COS = 0.97029573, RING_SIN = -0.24192189;
constexpr double RING_FLATTEN = 0.26;
constexpr double RING_INNER = 1.3, RING_OUTER = 2.05;

constexpr double CAPTION_X = 80, CAPTION_TOP = 40, CAPTION_HEIGHT = 12;

constexpr int MAX_BUILDINGS = 64;
constexpr std::uint32_t CITY_SEED = 0xC17Eu;
constexpr std::uint32_t SKY_SEED = 0x5EA5u;
constexpr int STAR_COUNT = 120;
constexpr double STAR_TOP = SKY_FLAT_ROWS + 2, STAR_BOTTOM = WATERLINE - 40;
constexpr PaintColor STARLIGHT = {0.85, 0.9, 1.0};
constexpr PaintColor WATER_TOP = {0.06, 0.03, 0.11}, WATER_BOTTOM = {0.01, 0.02, 0.06};
constexpr PaintColor PLANET_GLITTER = {1.0, 0.70, 0.40};

namespace {

struct Building {
    double left, right, top;
    double tower_left, tower_right, tower_top;  // a narrower block on the roof, or none
    bool antenna;
    std::uint32_t seed;  // which windows are lit
};

struct Skyline {
    Building buildings[MAX_BUILDINGS];
    int count;
    PaintColor wall;  // the colour of its walls
    double haze;      // how much of the sky's glow lies in front of it
};

}  // namespace

// By picture row: flat at the top, then deepening to the glow of the city at the water.
constexpr PaintColor SKY_TOP_COLOR = {SKY_TOP.red / 63.0, SKY_TOP.green / 63.0,
                                      SKY_TOP.blue / 63.0};
constexpr ColorStop SKY[] = {
    {0, SKY_TOP_COLOR}, {SKY_FLAT_ROWS, SKY_TOP_COLOR}, {90, {0.07, 0.04, 0.18}},
    {136, {0.22, 0.08, 0.28}}, {WATERLINE, {0.50, 0.20, 0.30}},
};

constexpr ColorStop PLANET_BANDS[] = {
    {0.0, {0.55, 0.30, 0.16}}, {0.35, {0.92, 0.72, 0.48}}, {0.5, {1.00, 0.90, 0.70}},
    {0.65, {0.80, 0.50, 0.30}}, {1.0, {0.50, 0.26, 0.18}},
};

static Skyline far_city, near_city;
static Lettering caption;
static Canvas above_water;

// --- sky and planet ---

static double hash_unit(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return (h >> 8) * (1.0 / 16777216.0);
}

static PaintColor sky(double y)
{
    return color_ramp(SKY, static_cast<int>(std::size(SKY)), y);
}

static PaintColor planet_disc(double dx, double dy, double& cover)
{
    const double nx = dx / PLANET_RADIUS, ny = dy / PLANET_RADIUS;
    const double r2 = nx * nx + ny * ny;
    cover = 0;
    if (r2 >= 1) return PaintColor{0, 0, 0};
    cover = 1;
    const double nz = std::sqrt(1 - r2);
    // Lit from the upper left, the night side turning to deep red.
    const double light = -0.55 * nx - 0.50 * ny + 0.67 * nz;
    const double latitude = (-dx * RING_SIN + dy * RING_COS) / PLANET_RADIUS;
    const double swirl = fractal_noise(nx * 3, latitude * 3, 3, SKY_SEED + 1) - 0.5;
    const double band = fractal_noise(latitude * 7 + swirl * 0.8, 0.5, 3, SKY_SEED + 2);
    const int stops = static_cast<int>(std::size(PLANET_BANDS));
    const PaintColor surface = color_ramp(PLANET_BANDS, stops, band);
    const double day = smooth_step(-0.15, 0.45, light);
    const PaintColor night = color_scale(color_rgb(0.16, 0.05, 0.10), 0.4 + 0.6 * nz);
    return color_mix(night, color_scale(surface, 0.35 + 0.75 * light), day);
}

static PaintColor rings(double dx, double dy, bool front, double& cover)
{
    const double u = dx * RING_COS + dy * RING_SIN;
    const double v = (-dx * RING_SIN + dy * RING_COS) / RING_FLATTEN;
    cover = 0;
    if ((v > 0) != front) return PaintColor{0, 0, 0};
    const double r = std::sqrt(u * u + v * v) / PLANET_RADIUS;
    if (r < RING_INNER || r > RING_OUTER) return PaintColor{0, 0, 0};
    // Bands of dust with one dark gap; the far side in the planet's shadow is darker.
    const double t = (r - RING_INNER) / (RING_OUTER - RING_INNER);
    double density = 0.55 + 0.45 * smooth_noise(t * 18, 0.5, SKY_SEED + 3);
    if (t > 0.62 && t < 0.68) density *= 0.15;
    density *= smooth_step(0, 0.06, t) * smooth_step(1, 0.9, t);
    cover = density;
    const double sunlit = front ? 1.0 : 0.75;
    const PaintColor dust = color_mix(color_rgb(0.85, 0.70, 0.50), color_rgb(0.60, 0.45, 0.35), t);
    return color_scale(dust, sunlit);
}

// --- the city ---

static void build_skyline(Skyline& city, Xorshift& random, double lowest, double highest,
                          double min_width, double max_width)
{
    city.count = 0;
    double x = -4;
    while (x < PICTURE_WIDTH + 4 && city.count < MAX_BUILDINGS) {
        Building& b = city.buildings[city.count++];
        const double width = min_width + xorshift_unit(random) * (max_width - min_width);
        b.left = x;
        b.right = x + width;
        const double tall = xorshift_unit(random);
        b.top = lowest - (lowest - highest) * tall * tall;
        b.tower_left = b.tower_right = b.tower_top = 0;
        if (xorshift_unit(random) < 0.45 && width > 12) {
            const double inset = 2 + xorshift_unit(random) * width * 0.25;
            b.tower_left = b.left + inset;
            b.tower_right = b.right - inset;
            b.tower_top = b.top - 6 - xorshift_unit(random) * 14;
        }
        b.antenna = xorshift_unit(random) < 0.3;
        b.seed = xorshift_next(random);
        x += width + (xorshift_unit(random) < 0.3 ? 1 + xorshift_unit(random) * 4 : 0);
    }
}

// A lit window's colour, or nothing: windows sit on a grid of 4 x 5 pixel cells.
static bool window_light(const Building& b, double x, double y, PaintColor& light)
{
    const double cx = (x - b.left) / 4, cy = (y - b.top) / 5;
    const int column = static_cast<int>(std::floor(cx)), row = static_cast<int>(std::floor(cy));
    const double fx = cx - column, fy = cy - row;
    if (column < 0 || fx < 0.3 || fx > 0.8 || fy < 0.35 || fy > 0.8 || row < 1) return false;
    if (b.left + (column + 1) * 4 > b.right - 1) return false;
    const std::uint32_t cell = static_cast<std::uint32_t>(column * 97 + row);
    const double chance = hash_unit(b.seed, cell);
    if (chance > 0.42) return false;
    const double hue = hash_unit(b.seed + 1, cell);
    light = hue < 0.6    ? color_rgb(1.0, 0.78, 0.35)
            : hue < 0.85 ? color_rgb(1.0, 0.55, 0.20)
                         : color_rgb(0.65, 0.90, 1.00);
    light = color_scale(light, 0.6 + 0.4 * hash_unit(b.seed + 2, cell));
    return true;
}

// The skyline's colour at a point, with cover 1 where a building stands.
static PaintColor skyline_at(const Skyline& city, double x, double y, double& cover)
{
    cover = 0;
    for (int i = 0; i < city.count; ++i) {
        const Building& b = city.buildings[i];
        if (x < b.left || x >= b.right) continue;
        const bool in_block = y >= b.top;
        const bool in_tower = b.tower_top > 0 && x >= b.tower_left && x < b.tower_right &&
                              y >= b.tower_top;
        const double mast_x = (b.tower_top > 0 ? (b.tower_left + b.tower_right) / 2
                                               : (b.left + b.right) / 2);
        const double roof = b.tower_top > 0 ? b.tower_top : b.top;
        const bool in_mast = b.antenna && std::fabs(x - mast_x) < 0.5 && y >= roof - 12;
        if (!in_block && !in_tower && !in_mast) continue;
        cover = 1;
        if (in_mast && y < roof - 10) return color_rgb(1.0, 0.15, 0.10);  // the warning light
        // Walls pick up a little of the sky's glow towards the ground.
        PaintColor wall = color_mix(city.wall, sky(y), city.haze * (y / WATERLINE));
        PaintColor light;
        if (in_block && window_light(b, x, y, light)) return light;
        if (in_tower && !in_block) {
            Building tower = b;
            tower.left = b.tower_left;
            tower.right = b.tower_right;
            tower.top = b.tower_top;
            if (window_light(tower, x, y, light)) return light;
        }
        return wall;
    }
    return PaintColor{0, 0, 0};
}

static PaintColor scene_above_water(double x, double y)
{
    PaintColor c = sky(y);
    double cover = 0;
    PaintColor layer = rings(x - PLANET_X, y - PLANET_Y, false, cover);
    c = color_mix(c, layer, cover);
    layer = planet_disc(x - PLANET_X, y - PLANET_Y, cover);
    c = color_mix(c, layer, cover);
    layer = rings(x - PLANET_X, y - PLANET_Y, true, cover);
    c = color_mix(c, layer, cover);

    layer = skyline_at(far_city, x, y, cover);
    c = color_mix(c, layer, cover);
    layer = skyline_at(near_city, x, y, cover);
    c = color_mix(c, layer, cover);

    const EdgeDistance edge = lettering_distance(caption, x, y, 4);
    const double glow = 1 / (1 + edge.value * edge.value);
    if (edge.value < 4) c = color_add(c, color_scale(color_rgb(0.30, 0.35, 0.60), glow * 0.5));
    if (edge.value < 0) {
        const double f = (y - CAPTION_TOP) / CAPTION_HEIGHT;
        c = color_mix(color_rgb(0.95, 0.97, 1.0), color_rgb(0.55, 0.65, 0.85), f);
    }
    return c;
}

static void paint_stars(Canvas& canvas)
{
    Xorshift random{SKY_SEED};
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double x = xorshift_unit(random) * PICTURE_WIDTH;
        const double y = STAR_TOP + xorshift_unit(random) * (STAR_BOTTOM - STAR_TOP);
        const double strength = xorshift_unit(random);
        const double fade = 1 - y / (WATERLINE - 20);
        const int p = static_cast<int>(y) * PICTURE_WIDTH + static_cast<int>(x);
        const PaintColor& below = canvas.pixels[p];
        // Only over open sky: not over the planet, the city or the caption.
        const PaintColor open = sky(static_cast<int>(y) + 0.5);
        if (std::fabs(below.red - open.red) + std::fabs(below.blue - open.blue) > 0.02) continue;
        canvas_add_light(canvas, x, y, 0.4 + 0.4 * strength,
                         color_scale(STARLIGHT, (0.2 + 0.8 * strength * strength) * fade));
    }
}

// --- the water ---

static PaintColor sample_above(double x, double y)
{
    if (x < 0) x = 0;
    if (x > PICTURE_WIDTH - 1) x = PICTURE_WIDTH - 1;
    if (y < 0) y = 0;
    if (y > WATERLINE - 1) y = WATERLINE - 1;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int jx = ix + 1 < PICTURE_WIDTH ? ix + 1 : ix;
    const double t = x - ix;
    return color_mix(above_water.pixels[iy * PICTURE_WIDTH + ix],
                     above_water.pixels[iy * PICTURE_WIDTH + jx], t);
}

// The city mirrored in slow ripples, its lights drawn out into columns; the planet's light
// glitters on the ripples below it.
static PaintColor water(double x, double y)
{
    const double depth = y - WATERLINE;
    const double wobble = smooth_noise(x / 7, y * 0.7, SKY_SEED + 5) - 0.5;
    const double ripple = fractal_noise(x / 24, y / 1.2, 3, SKY_SEED + 6);
    const double source_y = WATERLINE - 1 - depth * 0.55;
    PaintColor mirrored = sample_above(x + wobble * (1 + depth * 0.12), source_y);
    const double calm = 1 - depth / 70;
    mirrored = color_scale(mirrored, (0.45 + 0.55 * smooth_step(0.25, 0.75, ripple)) * calm);
    const PaintColor deep = color_mix(WATER_TOP, WATER_BOTTOM, depth / 40);

    const double across = (x - PLANET_X) / (12 + depth * 0.9);
    const double column = 1 / (1 + across * across);
    const double glitter = smooth_step(0.6, 0.8, fractal_noise(x / 5, y / 0.9, 2, SKY_SEED + 7));
    const PaintColor sparkle = color_scale(PLANET_GLITTER, column * glitter * 0.9 * calm);
    return color_add(color_add(deep, mirrored), sparkle);
}

void paint_closing_picture(IndexedPicture& picture)
{
    Xorshift random{CITY_SEED};
    far_city.wall = color_rgb(0.10, 0.06, 0.16);
    far_city.haze = 0.5;
    build_skyline(far_city, random, 140, 92, 10, 26);
    near_city.wall = color_rgb(0.02, 0.015, 0.04);
    near_city.haze = 0.15;
    build_skyline(near_city, random, 156, 118, 14, 34);
    lettering_layout(caption, "THE END", CAPTION_X, CAPTION_TOP, CAPTION_HEIGHT, 1.2, 3);

    canvas_init(above_water);
    canvas_render(above_water, scene_above_water, 4);
    paint_stars(above_water);

    Canvas canvas;
    canvas_init(canvas);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const int p = y * PICTURE_WIDTH + x;
            canvas.pixels[p] = y < WATERLINE ? above_water.pixels[p] : water(x + 0.5, y + 0.5);
            const PaintColor& c = canvas.pixels[p];
            if (color_dac_level(c.red) == SKY_TOP.red &&
                color_dac_level(c.green) == SKY_TOP.green &&
                color_dac_level(c.blue) == SKY_TOP.blue) {
                canvas.fixed_index[p] = SKY_TOP.index;
            }
        }
    }
    quantize_canvas(canvas, &SKY_TOP, 1, picture);
}
