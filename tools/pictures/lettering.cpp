// lettering.cpp - a bold capital alphabet of straight-edged outlines, for logos and captions.
#include "pictures/lettering.h"

#include <cmath>
#include <cstring>

constexpr double GRID_HEIGHT = 10;

namespace {

// One outline or hole of a letter in grid units (x right, y down, capitals 0..10 high).
// A hole belongs to the outline before it.
struct GlyphShape {
    char letter;
    bool hole;
    int points;
    double xy[2 * SHAPE_MAX_EDGES];
};

struct GlyphWidth {
    char letter;
    double width;
};

}  // namespace

// Straight strokes: uprights 3 units wide, bars 2.2 high; round letters get 45-degree cuts.
constexpr GlyphWidth GLYPH_WIDTHS[] = {
    {'A', 10}, {'D', 10}, {'E', 9}, {'H', 10}, {'I', 3}, {'L', 8.6}, {'N', 10.5},
    {'R', 10}, {'S', 10}, {'T', 10}, {'U', 10}, {'V', 10},
};

constexpr GlyphShape GLYPH_SHAPES[] = {
    {'A', false, 6, {0, 3.5, 3.5, 0, 6.5, 0, 10, 3.5, 10, 10, 0, 10}},
    {'A', true, 6, {3, 4.6, 4.8, 2.2, 5.2, 2.2, 7, 4.6, 7, 5.6, 3, 5.6}},
    {'A', true, 4, {3, 7.8, 7, 7.8, 7, 11, 3, 11}},

    {'D', false, 6, {0, 0, 7, 0, 10, 3, 10, 7, 7, 10, 0, 10}},
    {'D', true, 6, {3, 2.2, 6.1, 2.2, 7, 3.1, 7, 6.9, 6.1, 7.8, 3, 7.8}},

    {'E', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},
    {'E', false, 4, {0, 0, 9, 0, 9, 2.2, 0, 2.2}},
    {'E', false, 4, {0, 3.9, 8, 3.9, 8, 6.1, 0, 6.1}},
    {'E', false, 4, {0, 7.8, 9, 7.8, 9, 10, 0, 10}},

    {'H', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},
    {'H', false, 4, {7, 0, 10, 0, 10, 10, 7, 10}},
    {'H', false, 4, {0, 3.9, 10, 3.9, 10, 6.1, 0, 6.1}},

    {'I', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},

    {'L', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},
    {'L', false, 4, {0, 7.8, 8.6, 7.8, 8.6, 10, 0, 10}},

    {'N', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},
    {'N', false, 4, {7.5, 0, 10.5, 0, 10.5, 10, 7.5, 10}},
    {'N', false, 4, {0, 0, 3.4, 0, 10.5, 10, 7.1, 10}},

    {'R', false, 4, {0, 0, 3, 0, 3, 10, 0, 10}},
    {'R', false, 6, {0, 0, 8, 0, 10, 2, 10, 4.2, 8, 6.2, 0, 6.2}},
    {'R', true, 6, {3, 2.2, 6.6, 2.2, 7, 2.6, 7, 3.6, 6.6, 4.0, 3, 4.0}},
    {'R', false, 4, {4.6, 5.2, 7.8, 5.2, 10, 10, 6.8, 10}},

    {'S', false, 6, {0, 3, 3, 0, 10, 0, 10, 7, 7, 10, 0, 10}},
    {'S', true, 5, {3.8, 2.2, 11, 2.2, 11, 3.9, 3, 3.9, 3, 3.0}},
    {'S', true, 5, {-1, 6.1, 7, 6.1, 7, 7.0, 6.2, 7.8, -1, 7.8}},

    {'T', false, 4, {0, 0, 10, 0, 10, 2.2, 0, 2.2}},
    {'T', false, 4, {3.5, 0, 6.5, 0, 6.5, 10, 3.5, 10}},

    {'U', false, 6, {0, 0, 10, 0, 10, 7, 7, 10, 3, 10, 0, 7}},
    {'U', true, 6, {3, -1, 7, -1, 7, 6.9, 6.1, 7.8, 3.9, 7.8, 3, 6.9}},

    {'V', false, 6, {0, 0, 10, 0, 10, 6.5, 6.5, 10, 3.5, 10, 0, 6.5}},
    {'V', true, 6, {3, -1, 7, -1, 7, 5.3, 5.2, 7.8, 4.8, 7.8, 3, 5.3}},
};

static double glyph_width(char letter)
{
    for (const GlyphWidth& g : GLYPH_WIDTHS) {
        if (g.letter == letter) return g.width;
    }
    return 6;  // a space, or a letter without a drawing
}

// Edge planes of a convex polygon given in either winding, normals pointing out.
static ConvexShape make_shape(const double* xs, const double* ys, int points)
{
    double twice_area = 0;
    for (int i = 0; i < points; ++i) {
        const int j = (i + 1) % points;
        twice_area += xs[i] * ys[j] - xs[j] * ys[i];
    }
    const double turn = twice_area > 0 ? 1 : -1;
    ConvexShape shape{};
    shape.edges = points;
    for (int i = 0; i < points; ++i) {
        const int j = (i + 1) % points;
        const double dx = xs[j] - xs[i], dy = ys[j] - ys[i];
        const double length = std::sqrt(dx * dx + dy * dy);
        shape.normal_x[i] = turn * dy / length;
        shape.normal_y[i] = -turn * dx / length;
        shape.offset[i] = shape.normal_x[i] * xs[i] + shape.normal_y[i] * ys[i];
    }
    return shape;
}

void lettering_layout(Lettering& text, const char* words, double centre_x, double top,
                      double cap_height, double width_scale, double tracking)
{
    const double unit = cap_height / GRID_HEIGHT;
    const std::size_t length = std::strlen(words);
    double total = 0;
    for (std::size_t i = 0; i < length; ++i) {
        total += glyph_width(words[i]) * unit * width_scale;
        if (i + 1 < length) total += tracking;
    }

    text.parts.clear();
    text.left = centre_x - total / 2;
    text.right = text.left + total;
    text.top = top;
    text.bottom = top + cap_height;
    double pen = text.left;
    for (std::size_t i = 0; i < length; ++i) {
        for (const GlyphShape& g : GLYPH_SHAPES) {
            if (g.letter != words[i]) continue;
            double xs[SHAPE_MAX_EDGES], ys[SHAPE_MAX_EDGES];
            for (int p = 0; p < g.points; ++p) {
                xs[p] = pen + g.xy[2 * p] * unit * width_scale;
                ys[p] = top + g.xy[2 * p + 1] * unit;
            }
            const ConvexShape shape = make_shape(xs, ys, g.points);
            if (!g.hole) {
                LetterPart part{};
                part.outline = shape;
                part.left = part.right = xs[0];
                part.top = part.bottom = ys[0];
                for (int p = 1; p < g.points; ++p) {
                    part.left = std::fmin(part.left, xs[p]);
                    part.right = std::fmax(part.right, xs[p]);
                    part.top = std::fmin(part.top, ys[p]);
                    part.bottom = std::fmax(part.bottom, ys[p]);
                }
                text.parts.push_back(part);
            } else {
                LetterPart& part = text.parts.back();
                for (ConvexShape& hole : part.holes) {
                    if (hole.edges == 0) {
                        hole = shape;
                        break;
                    }
                }
            }
        }
        pen += glyph_width(words[i]) * unit * width_scale + tracking;
    }
}

// Distance to a convex shape as its farthest edge plane: exact inside and along the edges,
// mitred at the outside corners, which is what a bevel and an outline want.
static double shape_distance(const ConvexShape& shape, double x, double y, int& edge)
{
    double best = shape.normal_x[0] * x + shape.normal_y[0] * y - shape.offset[0];
    edge = 0;
    for (int i = 1; i < shape.edges; ++i) {
        const double d = shape.normal_x[i] * x + shape.normal_y[i] * y - shape.offset[i];
        if (d > best) {
            best = d;
            edge = i;
        }
    }
    return best;
}

EdgeDistance lettering_distance(const Lettering& text, double x, double y, double reach)
{
    EdgeDistance nearest{reach, 0, 0};
    for (const LetterPart& part : text.parts) {
        if (x < part.left - reach || x > part.right + reach || y < part.top - reach ||
            y > part.bottom + reach) {
            continue;
        }
        int edge = 0;
        double value = shape_distance(part.outline, x, y, edge);
        double normal_x = part.outline.normal_x[edge], normal_y = part.outline.normal_y[edge];
        for (const ConvexShape& hole : part.holes) {
            if (hole.edges == 0) continue;
            const double inside_hole = -shape_distance(hole, x, y, edge);
            if (inside_hole > value) {
                value = inside_hole;
                normal_x = -hole.normal_x[edge];
                normal_y = -hole.normal_y[edge];
            }
        }
        if (value < nearest.value) nearest = EdgeDistance{value, normal_x, normal_y};
    }
    return nearest;
}
