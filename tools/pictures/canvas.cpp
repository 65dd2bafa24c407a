// canvas.cpp - a true-colour drawing surface for the pictures, and the arithmetic they share.
#include "pictures/canvas.h"

#include <cmath>

void canvas_init(Canvas& canvas)
{
    canvas.pixels.assign(PICTURE_PIXELS, PaintColor{0, 0, 0});
    canvas.fixed_index.assign(PICTURE_PIXELS, NOT_FIXED);
}

void canvas_render(Canvas& canvas, PaintSampler sample, int grid)
{
    const double step = 1.0 / grid;
    const double weight = 1.0 / (grid * grid);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            PaintColor sum{0, 0, 0};
            for (int j = 0; j < grid; ++j) {
                for (int i = 0; i < grid; ++i) {
                    const PaintColor c = sample(x + (i + 0.5) * step, y + (j + 0.5) * step);
                    sum.red += c.red;
                    sum.green += c.green;
                    sum.blue += c.blue;
                }
            }
            canvas.pixels[y * PICTURE_WIDTH + x] = color_scale(sum, weight);
        }
    }
}

PaintColor color_mix(const PaintColor& a, const PaintColor& b, double t)
{
    return PaintColor{a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
                 a.blue + (b.blue - a.blue) * t};
}

PaintColor color_scale(const PaintColor& c, double factor)
{
    return PaintColor{c.red * factor, c.green * factor, c.blue * factor};
}

PaintColor color_add(const PaintColor& a, const PaintColor& b)
{
    return PaintColor{a.red + b.red, a.green + b.green, a.blue + b.blue};
}

double clamp_unit(double v)
{
    if (v < 0) return 0;
    if (v > 1) return 1;
    return v;
}

double smooth_step(double edge0, double edge1, double v)
{
    const double t = clamp_unit((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

PaintColor color_ramp(const ColorStop* stops, int count, double t)
{
    if (t <= stops[0].at) return stops[0].color;
    for (int i = 1; i < count; ++i) {
        if (t <= stops[i].at) {
            const double span = stops[i].at - stops[i - 1].at;
            return color_mix(stops[i - 1].color, stops[i].color, (t - stops[i - 1].at) / span);
        }
    }
    return stops[count - 1].color;
}

int color_dac_level(double v)
{
    const int level = static_cast<int>(std::floor(v * 63 + 0.5));
    if (level < 0) return 0;
    if (level > 63) return 63;
    return level;
}

std::uint8_t dac_level_byte(int level)
{
    return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

std::uint32_t xorshift_next(Xorshift& random)
{
    std::uint32_t x = random.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random.state = x;
    return x;
}

double xorshift_unit(Xorshift& random)
{
    return (xorshift_next(random) >> 8) * (1.0 / 16777216.0);
}

static double lattice(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^
                      (static_cast<std::uint32_t>(y) * 0xD8163841u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h >> 8) * (1.0 / 16777216.0);
}

double smooth_noise(double x, double y, std::uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double top = lattice(ix, iy, seed) +
                       (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
    const double bottom = lattice(ix, iy + 1, seed) +
                          (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

double fractal_noise(double x, double y, int octaves, std::uint32_t seed)
{
    double sum = 0, strength = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += smooth_noise(x, y, seed + 0x9E3779B9u * static_cast<std::uint32_t>(i)) * strength;
        total += strength;
        x = x * 2 + 17.3;
        y = y * 2 + 5.1;
        strength *= 0.5;
    }
    return sum / total;
}

void canvas_add_light(Canvas& canvas, double x, double y, double radius, const PaintColor& color)
{
    const int reach = static_cast<int>(radius * 3) + 1;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int py = cy - reach; py <= cy + reach; ++py) {
        for (int px = cx - reach; px <= cx + reach; ++px) {
            if (px < 0 || py < 0 || px >= PICTURE_WIDTH || py >= PICTURE_HEIGHT) continue;
            const double dx = px + 0.5 - x, dy = py + 0.5 - y;
            const double r2 = (dx * dx + dy * dy) / (radius * radius);
            const double falloff = 1 / ((1 + r2) * (1 + r2) * (1 + r2));
            PaintColor& pixel = canvas.pixels[py * PICTURE_WIDTH + px];
            pixel = color_add(pixel, color_scale(color, falloff));
        }
    }
}
