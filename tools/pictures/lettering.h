// lettering.h - a bold capital alphabet of straight-edged outlines, for logos and captions.
// Letters are unions of convex shapes, some with convex holes, drawn on a grid ten units
// high. Their signed distance field gives both clean edges and the facets of a bevel.
#pragma once

#include <vector>

constexpr int SHAPE_MAX_EDGES = 8;
constexpr int PART_MAX_HOLES = 2;

// A convex area: the points p where normal . p <= offset for every edge.
struct ConvexShape {
    int edges;  // 0 for none
    double normal_x[SHAPE_MAX_EDGES], normal_y[SHAPE_MAX_EDGES], offset[SHAPE_MAX_EDGES];
};

struct LetterPart {
    ConvexShape outline;
    ConvexShape holes[PART_MAX_HOLES];
    double left, top, right, bottom;  // the outline's bounds, in pixels
};

struct Lettering {
    std::vector<LetterPart> parts;
    double left, top, right, bottom;  // bounds of the whole text
};

// Signed distance to the nearest letter edge, in pixels: negative inside. The normal is the
// outward unit normal of that edge, so it tilts a bevel; zero when nothing is near.
struct EdgeDistance {
    double value;
    double normal_x, normal_y;
};

// Lays out words with the top of the capitals at top, centred on centre_x. The letters drawn
// are A D E H I L N R S T U V; anything else leaves a gap. cap_height in pixels;
// width_scale stretches letters sideways; tracking is the gap between letters in pixels.
void lettering_layout(Lettering& text, const char* words, double centre_x, double top,
                      double cap_height, double width_scale, double tracking);

// Parts farther than reach pixels from the point (by their bounds) are not looked at; with
// none near, the value is reach.
EdgeDistance lettering_distance(const Lettering& text, double x, double y, double reach);
