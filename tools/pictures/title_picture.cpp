// title_picture.cpp - the title picture: the chrome TAVREL logo over a starry nebula.
#include "pictures/lettering.h"
#include "pictures/painters.h"
#include "pictures/quantize.h"

#include <cmath>
#include <cstdint>
#include <iterator>

constexpr int FRAME_ROWS = 4;  // a copper rim along the top and the bottom

// The bottom rim stays on screen while the fire burns above it, shown through the fire
// palette (black to red, red to yellow, yellow back to red, then white). These entries
// make it a bed of embers under the flames there, and a copper rim here.
constexpr ReservedColor RIM_COLORS[FRAME_ROWS] = {
    {120, 54, 36, 20},  // the row next to the picture: yellow under the fire
    {80, 40, 22, 10},   // orange
    {50, 24, 11, 5},    // dark red
    {24, 10, 4, 2},     // the outer row: almost black
};

constexpr double LOGO_TOP = 30;
constexpr double LOGO_HEIGHT = 52;
constexpr double LOGO_BEVEL = 3.2;
constexpr double LOGO_OUTLINE = 1.7;
constexpr double CAPTION_TOP = 107;
constexpr double CAPTION_HEIGHT = 15;
constexpr double SHADOW_DX = 4, SHADOW_DY = 5;
constexpr int STAR_COUNT = 190;
// A planet fills the bottom of the picture, its limb lit from behind by a rising sun.
constexpr double PLANET_RADIUS = 520;
constexpr double PLANET_CENTRE_X = 160;
constexpr double PLANET_CENTRE_Y = 150 + PLANET_RADIUS;
constexpr double SUN_X = 226;
constexpr std::uint32_t NEBULA_SEED = 0x7A5E1u;
constexpr std::uint32_t STAR_SEED = 0x1998u;

// The chrome: a blue sky above a sharp horizon, brown earth turning gold below it.
constexpr ColorStop CHROME[] = {
    {0.00, {0.08, 0.10, 0.35}}, {0.22, {0.28, 0.45, 0.85}}, {0.44, {0.80, 0.90, 1.00}},
    {0.50, {1.00, 1.00, 1.00}}, {0.515, {0.22, 0.12, 0.10}}, {0.70, {0.62, 0.30, 0.12}},
    {0.88, {1.00, 0.74, 0.36}}, {1.00, {1.00, 0.96, 0.80}},
};

constexpr ColorStop CAPTION_GOLD[] = {
    {0.0, {1.00, 0.98, 0.85}}, {0.45, {1.00, 0.82, 0.38}}, {0.55, {0.80, 0.45, 0.12}},
    {1.0, {1.00, 0.75, 0.30}},
};

namespace {

struct CopperBar {
    double centre, half_height;
    PaintColor color;
};

// A corner of the letters where light catches.
struct Glint {
    double x, y, size;
};

}  // namespace

constexpr CopperBar COPPER_BARS[] = {
    {97.5, 3.5, {0.20, 0.55, 1.00}},
    {131.5, 3.5, {0.95, 0.25, 0.80}},
};

static Lettering logo;
static Lettering caption;
static Canvas backdrop;
static Glint glints[3];

// --- backdrop: nebula, stars, copper bars ---

static PaintColor nebula(double x, double y)
{
    const double fy = y / PICTURE_HEIGHT;
    const PaintColor top = color_rgb(0.01, 0.01, 0.05), bottom = color_rgb(0.06, 0.02, 0.12);
    PaintColor sky = color_mix(top, bottom, fy);
    // Two veils of gas, a blue one and a red one, brightest across the middle.
    const double band = 1 - std::fabs(fy - 0.55) * 1.6;
    const double veil = fractal_noise(x / 70, y / 45, 5, NEBULA_SEED);
    const double wisp = fractal_noise(x / 40 + 9, y / 30, 5, NEBULA_SEED + 7);
    const double blue = clamp_unit((veil - 0.42) * 2.4) * clamp_unit(band);
    const double red = clamp_unit((wisp - 0.50) * 2.6) * clamp_unit(band + 0.2);
    sky = color_add(sky, color_scale(color_rgb(0.10, 0.20, 0.55), blue * blue));
    sky = color_add(sky, color_scale(color_rgb(0.55, 0.10, 0.40), red * red));
    return sky;
}

static PaintColor copper_bar(const CopperBar& bar, double t)
{
    // A lit tube: dark edges, the hue in between, a white line along its middle.
    const double light = 1 - t * t;
    PaintColor c = color_scale(bar.color, 0.15 + 0.85 * light);
    const double shine = clamp_unit(1 - t * 2.5);
    return color_mix(c, color_rgb(1, 1, 1), shine * shine * 0.8);
}

static double planet_edge_y(double x)
{
    const double dx = x - PLANET_CENTRE_X;
    return PLANET_CENTRE_Y - std::sqrt(PLANET_RADIUS * PLANET_RADIUS - dx * dx);
}

// The night side of the planet with a thin lit crescent of cloud along the limb, a halo of
// air above it and the sun just breaking over it.
static void paint_planet()
{
    const double sun_y = planet_edge_y(SUN_X) + 1;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double dx = cx - PLANET_CENTRE_X, dy = cy - PLANET_CENTRE_Y;
            const double depth = PLANET_RADIUS - std::sqrt(dx * dx + dy * dy);  // > 0 inside
            const double sun_dx = (cx - SUN_X) / 90;
            const double near_sun = 1 / (1 + sun_dx * sun_dx);
            PaintColor& pixel = backdrop.pixels[y * PICTURE_WIDTH + x];

            const double halo = (0.35 + 0.65 * near_sun) / (1 + (depth / 5) * (depth / 5));
            const double outside = clamp_unit(0.5 - depth);
            pixel = color_add(pixel, color_scale(color_rgb(0.25, 0.55, 1.0), halo * outside));

            if (depth > -0.5) {
                const double clouds = fractal_noise(cx / 28, cy / 5, 4, NEBULA_SEED + 3);
                const double glow = 0.25 + 0.75 * near_sun;
                const double band = glow / (1 + depth * depth / 60);
                const double rim = glow / (1 + depth * depth / 2);
                PaintColor ground = color_rgb(0.01, 0.012, 0.035);
                const double cover = clouds * clouds;
                const PaintColor lit_cloud = color_rgb(0.25, 0.45, 0.80);
                ground = color_add(ground, color_scale(lit_cloud, band * cover * 1.6));
                ground = color_add(ground, color_scale(color_rgb(0.06, 0.04, 0.10), cover));
                ground = color_add(ground, color_scale(color_rgb(0.70, 0.90, 1.00), rim));
                pixel = color_mix(pixel, ground, clamp_unit(depth + 0.5));
            }

            const double sx = (cx - SUN_X) / 5, sy = (cy - sun_y) / 5;
            const double core = 1 / (1 + sx * sx + sy * sy);
            const double streak = 1 / (1 + sx * sx / 400 + sy * sy * 6);
            pixel = color_add(pixel, color_scale(color_rgb(1, 0.95, 0.85), core * core * 1.5));
            pixel = color_add(pixel, color_scale(color_rgb(0.7, 0.85, 1.0), streak * 0.45));
        }
    }
}

static void paint_backdrop()
{
    canvas_init(backdrop);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            backdrop.pixels[y * PICTURE_WIDTH + x] = nebula(x + 0.5, y + 0.5);
        }
    }
    Xorshift random{STAR_SEED};
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double x = xorshift_unit(random) * PICTURE_WIDTH;
        const double y = FRAME_ROWS + xorshift_unit(random) * (PICTURE_HEIGHT - 2 * FRAME_ROWS);
        const double strength = xorshift_unit(random);
        const double tint = xorshift_unit(random);
        const PaintColor hue = tint < 0.3   ? color_rgb(1.0, 0.85, 0.7)
                               : tint < 0.7 ? color_rgb(0.8, 0.9, 1.0)
                                             : color_rgb(1, 1, 1);
        const double brightness = 0.25 + 0.75 * strength * strength;
        canvas_add_light(backdrop, x, y, 0.45 + 0.5 * strength * strength,
                         color_scale(hue, brightness));
    }
    paint_planet();
    for (const CopperBar& bar : COPPER_BARS) {
        for (int y = 0; y < PICTURE_HEIGHT; ++y) {
            const double t = std::fabs(y + 0.5 - bar.centre) / bar.half_height;
            if (t >= 1) continue;
            for (int x = 0; x < PICTURE_WIDTH; ++x) {
                backdrop.pixels[y * PICTURE_WIDTH + x] = copper_bar(bar, t);
            }
        }
    }
}

// --- the letters ---

static PaintColor glint_light(double x, double y)
{
    PaintColor light{0, 0, 0};
    for (const Glint& g : glints) {
        const double dx = (x - g.x) / g.size, dy = (y - g.y) / g.size;
        const double core = 1 / (1 + 6 * (dx * dx + dy * dy));
        const double across = clamp_unit(1 - std::fabs(dx) / 1.0) / (1 + 400 * dy * dy);
        const double down = clamp_unit(1 - std::fabs(dy) / 0.7) / (1 + 400 * dx * dx);
        const double strength = core * core + across + down;
        light = color_add(light, color_scale(color_rgb(1, 0.97, 0.9), strength));
    }
    return light;
}

static PaintColor logo_surface(const EdgeDistance& edge, double y)
{
    const double f = (y - LOGO_TOP) / LOGO_HEIGHT;
    if (edge.value < -LOGO_BEVEL) {
        // The face reflects the horizon; its rim catches a thin line of light.
        PaintColor c = color_ramp(CHROME, static_cast<int>(std::size(CHROME)), f);
        const double rim = clamp_unit(1 - std::fabs(edge.value + LOGO_BEVEL) / 0.6);
        return color_mix(c, color_rgb(1, 1, 1), rim * 0.25);
    }
    // A 45-degree facet: it looks further up or down the reflection as it tilts, and is
    // lit from the upper left.
    const double facing = -0.6 * edge.normal_x - 0.8 * edge.normal_y;
    const int stops = static_cast<int>(std::size(CHROME));
    PaintColor c = color_ramp(CHROME, stops, f + 0.22 * edge.normal_y);
    c = color_scale(c, 0.55 + 0.55 * facing);
    return color_add(c, color_scale(color_rgb(1, 1, 1), clamp_unit(facing - 0.6) * 0.9));
}

static PaintColor caption_surface(const EdgeDistance& edge, double y)
{
    const double f = (y - CAPTION_TOP) / CAPTION_HEIGHT;
    PaintColor c = color_ramp(CAPTION_GOLD, static_cast<int>(std::size(CAPTION_GOLD)), f);
    if (edge.value > -1.0) {
        const double facing = -0.6 * edge.normal_x - 0.8 * edge.normal_y;
        c = color_scale(c, 0.7 + 0.4 * facing);
    }
    return c;
}

static PaintColor title_sample(double x, double y)
{
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    PaintColor c = backdrop.pixels[py * PICTURE_WIDTH + px];
    if (py < FRAME_ROWS || py >= PICTURE_HEIGHT - FRAME_ROWS) return c;

    const double reach = LOGO_BEVEL + 8;
    const EdgeDistance shade = lettering_distance(logo, x - SHADOW_DX, y - SHADOW_DY, reach);
    const EdgeDistance caption_shade = lettering_distance(caption, x - 2, y - 2, reach);
    const double shadow = std::fmax(smooth_step(2.5, -2.5, shade.value),
                                    smooth_step(1.0, -1.0, caption_shade.value));
    c = color_scale(c, 1 - 0.75 * shadow);

    const EdgeDistance words = lettering_distance(caption, x, y, reach);
    if (words.value < 0) c = caption_surface(words, y);
    else if (words.value < 1.2) c = color_rgb(0.05, 0.02, 0.02);

    const EdgeDistance edge = lettering_distance(logo, x, y, reach);
    if (edge.value < 0) c = logo_surface(edge, y);
    else if (edge.value < LOGO_OUTLINE) c = color_rgb(0.02, 0.02, 0.06);
    return color_add(c, glint_light(x, y));
}

void paint_title_picture(IndexedPicture& picture)
{
    lettering_layout(logo, "TAVREL", PICTURE_WIDTH / 2.0, LOGO_TOP, LOGO_HEIGHT, 0.8, 6);
    lettering_layout(caption, "INDUSTRIES", PICTURE_WIDTH / 2.0, CAPTION_TOP, CAPTION_HEIGHT,
                     1.3, 6);
    // On the top left corner of the T, the top right corner of the E and the end of the S.
    glints[0] = Glint{logo.left + 2, LOGO_TOP + 1, 16};
    glints[1] = Glint{logo.right - 49, LOGO_TOP + 1, 10};
    glints[2] = Glint{caption.right - 2, CAPTION_TOP + 1, 9};
    paint_backdrop();

    Canvas canvas;
    canvas_init(canvas);
    canvas_render(canvas, title_sample, 4);
    for (int row = 0; row < FRAME_ROWS; ++row) {
        const ReservedColor& rim = RIM_COLORS[row];
        const PaintColor color = color_rgb(rim.red / 63.0, rim.green / 63.0, rim.blue / 63.0);
        const int rows[2] = {PICTURE_HEIGHT - FRAME_ROWS + row, FRAME_ROWS - 1 - row};
        for (int y : rows) {
            for (int x = 0; x < PICTURE_WIDTH; ++x) {
                canvas.pixels[y * PICTURE_WIDTH + x] = color;
                canvas.fixed_index[y * PICTURE_WIDTH + x] = rim.index;
            }
        }
    }
    quantize_canvas(canvas, RIM_COLORS, FRAME_ROWS, picture);
}
