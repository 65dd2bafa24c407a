// quantize.cpp - turns a painted canvas into 256 palette indices and a palette.
#include "pictures/quantize.h"

#include <algorithm>
#include <cstdint>
#include <vector>

constexpr int PALETTE_ENTRIES = 256;
constexpr int LEVELS = 64;
constexpr int REFINE_ROUNDS = 3;
// Green counts most and blue least when colours are compared, as the eye weighs them.
constexpr int WEIGHT[3] = {3, 4, 2};

namespace {

struct Level3 {
    int c[3];  // red, green, blue, 0..63
};

struct Entry {  // one distinct colour of the picture and how many pixels have it
    Level3 color;
    int count;
};

struct CutBox {
    int begin, end;  // a range of the entries
};

}  // namespace

static int pack(const Level3& l) { return (l.c[0] << 12) | (l.c[1] << 6) | l.c[2]; }

static int distance(const Level3& a, const Level3& b)
{
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int d = a.c[k] - b.c[k];
        sum += WEIGHT[k] * d * d;
    }
    return sum;
}

static int luminance(const Level3& l) { return 299 * l.c[0] + 587 * l.c[1] + 114 * l.c[2]; }

// The weighted extent of a box along its widest axis, and that axis.
static int box_spread(const std::vector<Entry>& entries, const CutBox& box, int& axis)
{
    int best = -1;
    axis = 0;
    for (int k = 0; k < 3; ++k) {
        int low = LEVELS, high = -1;
        for (int i = box.begin; i < box.end; ++i) {
            low = std::min(low, entries[i].color.c[k]);
            high = std::max(high, entries[i].color.c[k]);
        }
        const int spread = (high - low) * WEIGHT[k];
        if (spread > best) {
            best = spread;
            axis = k;
        }
    }
    return best;
}

static int sort_axis = 0;

static bool entry_before(const Entry& a, const Entry& b)
{
    if (a.color.c[sort_axis] != b.color.c[sort_axis]) {
        return a.color.c[sort_axis] < b.color.c[sort_axis];
    }
    return pack(a.color) < pack(b.color);
}

static Level3 box_mean(const std::vector<Entry>& entries, const CutBox& box)
{
    long long sum[3] = {0, 0, 0};
    long long total = 0;
    for (int i = box.begin; i < box.end; ++i) {
        for (int k = 0; k < 3; ++k) {
            sum[k] += static_cast<long long>(entries[i].color.c[k]) * entries[i].count;
        }
        total += entries[i].count;
    }
    Level3 mean{};
    for (int k = 0; k < 3; ++k) mean.c[k] = static_cast<int>((2 * sum[k] + total) / (2 * total));
    return mean;
}

static std::vector<Level3> median_cut(std::vector<Entry>& entries, int wanted)
{
    std::vector<CutBox> boxes{CutBox{0, static_cast<int>(entries.size())}};
    while (static_cast<int>(boxes.size()) < wanted) {
        // Split the box that costs most: many pixels over a wide range of colour.
        long long best_score = 0;
        int best = -1, best_axis = 0;
        for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int axis = 0;
            const int spread = box_spread(entries, boxes[b], axis);
            long long pixels = 0;
            for (int i = boxes[b].begin; i < boxes[b].end; ++i) pixels += entries[i].count;
            const long long score = pixels * spread;
            if (score > best_score) {
                best_score = score;
                best = b;
                best_axis = axis;
            }
        }
        if (best < 0) break;
        CutBox box = boxes[best];
        sort_axis = best_axis;
        std::sort(entries.begin() + box.begin, entries.begin() + box.end, entry_before);
        long long pixels = 0;
        for (int i = box.begin; i < box.end; ++i) pixels += entries[i].count;
        long long seen = 0;
        int cut = box.begin + 1;
        for (int i = box.begin; i < box.end - 1; ++i) {
            seen += entries[i].count;
            cut = i + 1;
            if (2 * seen >= pixels) break;
        }
        boxes[best] = CutBox{box.begin, cut};
        boxes.push_back(CutBox{cut, box.end});
    }
    std::vector<Level3> centres;
    for (const CutBox& box : boxes) centres.push_back(box_mean(entries, box));
    return centres;
}

static int nearest(const std::vector<Level3>& centres, const Level3& color)
{
    int best = 0, best_distance = distance(centres[0], color);
    for (int i = 1; i < static_cast<int>(centres.size()); ++i) {
        const int d = distance(centres[i], color);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

static void refine(const std::vector<Entry>& entries, std::vector<Level3>& centres)
{
    for (int round = 0; round < REFINE_ROUNDS; ++round) {
        std::vector<long long> sum(centres.size() * 3, 0);
        std::vector<long long> total(centres.size(), 0);
        for (const Entry& e : entries) {
            const int n = nearest(centres, e.color);
            for (int k = 0; k < 3; ++k) {
                sum[n * 3 + k] += static_cast<long long>(e.color.c[k]) * e.count;
            }
            total[n] += e.count;
        }
        for (int n = 0; n < static_cast<int>(centres.size()); ++n) {
            if (total[n] == 0) continue;  // keeps its place; nothing chose it
            for (int k = 0; k < 3; ++k) {
                const long long rounded = (2 * sum[n * 3 + k] + total[n]) / (2 * total[n]);
                centres[n].c[k] = static_cast<int>(rounded);
            }
        }
    }
}

static bool darker(const Level3& a, const Level3& b)
{
    if (luminance(a) != luminance(b)) return luminance(a) < luminance(b);
    return pack(a) < pack(b);
}

void quantize_canvas(const Canvas& canvas, const ReservedColor* reserved, int reserved_count,
                     IndexedPicture& picture)
{
    std::vector<bool> is_reserved(PALETTE_ENTRIES, false);
    for (int r = 0; r < reserved_count; ++r) is_reserved[reserved[r].index] = true;
    const int free_entries = PALETTE_ENTRIES - reserved_count;

    std::vector<Level3> level(PICTURE_PIXELS);
    std::vector<int> histogram(LEVELS * LEVELS * LEVELS, 0);
    for (int p = 0; p < PICTURE_PIXELS; ++p) {
        const PaintColor& c = canvas.pixels[p];
        level[p] = Level3{{color_dac_level(c.red), color_dac_level(c.green),
                           color_dac_level(c.blue)}};
        if (canvas.fixed_index[p] == NOT_FIXED) ++histogram[pack(level[p])];
    }
    std::vector<Entry> entries;
    for (int packed = 0; packed < LEVELS * LEVELS * LEVELS; ++packed) {
        if (histogram[packed] == 0) continue;
        const Level3 color{{packed >> 12, (packed >> 6) & 63, packed & 63}};
        entries.push_back(Entry{color, histogram[packed]});
    }

    std::vector<Level3> centres;
    if (!entries.empty()) {
        centres = median_cut(entries, free_entries);
        refine(entries, centres);
        std::sort(centres.begin(), centres.end(), darker);
    }

    // Spread the colours over the free entries in order, so that the darkest gets the
    // lowest free index and the brightest the highest.
    std::vector<int> free_slot;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        if (!is_reserved[i]) free_slot.push_back(i);
    }
    const int used = static_cast<int>(centres.size());
    std::vector<int> slot_of(used);
    for (int n = 0; n < used; ++n) {
        slot_of[n] = free_slot[static_cast<long long>(n) * free_entries / used];
    }

    Level3 palette[PALETTE_ENTRIES] = {};
    for (int n = 0; n < used; ++n) palette[slot_of[n]] = centres[n];
    for (int r = 0; r < reserved_count; ++r) {
        const ReservedColor& kept = reserved[r];
        palette[kept.index] = Level3{{kept.red, kept.green, kept.blue}};
    }
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        for (int k = 0; k < 3; ++k) picture.palette[i * 3 + k] = dac_level_byte(palette[i].c[k]);
    }

    std::vector<int> index_of(LEVELS * LEVELS * LEVELS, -1);
    for (const Entry& e : entries) index_of[pack(e.color)] = slot_of[nearest(centres, e.color)];
    for (int p = 0; p < PICTURE_PIXELS; ++p) {
        const int fixed = canvas.fixed_index[p];
        const int index = fixed != NOT_FIXED ? fixed : index_of[pack(level[p])];
        picture.pixels[p] = static_cast<std::uint8_t>(index);
    }
}
