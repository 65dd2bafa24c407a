// osd.cpp - the on-screen display laid out from the player's state and drawn in the VGA font.
#include "host/osd.h"

#include "host/vga_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Text is the VGA font blown up a whole number of times: once for every this many lines of
// overlay (about 16 px high on a 720-line window, 32 on 1080).
constexpr int LINES_PER_SCALE = 480;
constexpr int PADDING = 4;  // unscaled pixels around the bar's parts
constexpr int TIMELINE_HEIGHT = 3;
constexpr int SIGN_SIZE = 32;  // the pause sign's square, unscaled

constexpr std::uint8_t SHADE[4] = {0, 0, 0, 160};        // behind the bar and the signs
constexpr std::uint8_t HELP_SHADE[4] = {0, 0, 0, 208};   // behind the help: easier reading
constexpr std::uint8_t WHITE[4] = {255, 255, 255, 255};
constexpr std::uint8_t YELLOW[4] = {255, 255, 85, 255};  // the VGA's yellow: the keys
constexpr std::uint8_t TRACK[4] = {85, 85, 85, 255};     // the timeline still to come
constexpr std::uint8_t PLAYED[4] = {85, 255, 255, 255};  // and what has played

// Short enough to fit the smallest window (320 x 240) in the font's own size.
const OsdHelpLine OSD_HELP[] = {
    {"Space, P", "pause, play"},
    {". ,", "step (paused)"},
    {"Right, Left", "5 s on, back"},
    {"PgDn, PgUp", "30 s on, back"},
    {"Home", "play again"},
    {"M", "mute"},
    {"+ -", "volume"},
    {"L", "look: sharp, vga"},
    {"F11", "full screen"},
    {"F12", "screenshot"},
    {"? F1", "this help"},
    {"Esc, Q", "end"},
};
// The count comes from the array's own size, so a line added to OSD_HELP needs no other change;
// describe_help sizes its box from it.
const int OSD_HELP_LINES = static_cast<int>(sizeof OSD_HELP / sizeof OSD_HELP[0]);

const char* const OSD_KEY_HINT = "Space pauses, the arrows jump 5 s, ? shows all the keys";

std::string osd_position_text(const OsdState& state)
{
    // 96 bytes holds either format; snprintf cuts the text at the buffer's end rather than writing
    // past it.
    char text[96];
    // Cast so that the %llu specifier matches the argument whatever type std::uint64_t is on the
    // platform.
    const unsigned long long refresh = state.refresh;
    if (state.length_s > 0) {
        std::snprintf(text, sizeof text, "%.2f s / %.2f s  refresh %llu", state.time_s,
                      state.length_s, refresh);
    } else {
        std::snprintf(text, sizeof text, "%.2f s  refresh %llu", state.time_s, refresh);
    }
    return text;
}

std::string osd_volume_text(const OsdState& state)
{
    if (state.muted) return "muted";
    // Clamped for display only: 120 shows as 100%, -5 as 0%.
    return "volume " + std::to_string(std::clamp(state.volume_percent, 0, 100)) + "%";
}

double osd_bar_opacity(const OsdState& state)
{
    // With the bar shown for 2 s and faded over 0.5 s: at 2.2 s since activity, faded is 0.4 and
    // opacity 0.6; from 2.5 s on it is 0. While paused it stays 1 whatever the time.
    if (state.paused || state.since_activity_s < OSD_BAR_SHOWN_S) return 1;
    const double faded = (state.since_activity_s - OSD_BAR_SHOWN_S) / OSD_BAR_FADE_S;
    return faded >= 1 ? 0 : 1 - faded;
}

bool osd_fading(const OsdState& state)
{
    // True from the activity until the fade has ended, the fully shown stretch included, so a host
    // that redraws on this keeps going until the opacity reaches 0.
    return !state.paused && state.since_activity_s < OSD_BAR_SHOWN_S + OSD_BAR_FADE_S;
}

bool osd_shows_anything(const OsdState& state)
{
    // Each condition matches a part osd_describe can add: the pause sign, the help, the sound
    // sign, the bar.
    return state.paused || state.help_shown || state.muted || state.no_sound ||
           osd_bar_opacity(state) > 0;
}

// --- layout ---

static void copy_colour(const std::uint8_t from[4], double opacity, std::uint8_t to[4])
{
    // Only the alpha is scaled, with rounding: alpha 160 at opacity 0.5 gives 80.
    std::memcpy(to, from, 4);
    to[3] = static_cast<std::uint8_t>(from[3] * opacity + 0.5);
}

static void add_box(std::vector<OsdItem>& items, int x, int y, int width, int height,
                    const std::uint8_t colour[4], double opacity = 1)
{
    OsdItem box;
    box.kind = OsdItem::BOX;
    box.x = x;
    box.y = y;
    box.width = width;
    box.height = height;
    copy_colour(colour, opacity, box.colour);
    items.push_back(box);
}

static void add_text(std::vector<OsdItem>& items, int x, int y, int scale, const std::string& text,
                     const std::uint8_t colour[4], double opacity = 1)
{
    OsdItem line;
    line.kind = OsdItem::TEXT;
    line.x = x;
    line.y = y;
    // A text's box is derived from its length, so osd_render_argb can later clear exactly the area
    // it covered.
    line.width = static_cast<int>(text.size()) * FONT_GLYPH_WIDTH * scale;
    line.height = FONT_GLYPH_HEIGHT * scale;
    line.scale = scale;
    copy_colour(colour, opacity, line.colour);
    line.text = text;
    items.push_back(line);
}

// Along the bottom: the timeline, then the position on the left and the sound and the look
// on the right.
static void describe_bar(const OsdState& state, int width, int height, int scale,
                         std::vector<OsdItem>& items)
{
    const double opacity = osd_bar_opacity(state);
    if (opacity <= 0) return;
    const int pad = PADDING * scale;
    const int glyph_width = FONT_GLYPH_WIDTH * scale;
    const int timeline_height = TIMELINE_HEIGHT * scale;
    // At scale 2 with the 8 x 16 font: 8 + 6 + 8 + 32 + 8 = 62 pixels tall, sitting on the bottom
    // edge.
    const int bar_height = pad + timeline_height + pad + FONT_GLYPH_HEIGHT * scale + pad;
    const int top = height - bar_height;
    add_box(items, 0, top, width, bar_height, SHADE, opacity);

    const int track_width = width - 2 * pad;
    add_box(items, pad, top + pad, track_width, timeline_height, TRACK, opacity);
    if (state.length_s > 0) {
        // Clamped so a time past the length, or below 0, stays inside the track. For example, 11 s
        // of 22 s over a 1264-pixel track fills 632 pixels.
        const double played = std::clamp(state.time_s / state.length_s, 0.0, 1.0);
        add_box(items, pad, top + pad, static_cast<int>(track_width * played + 0.5),
                timeline_height, PLAYED, opacity);
    }

    const int text_top = top + pad + timeline_height + pad;
    const std::string position = osd_position_text(state);
    add_text(items, pad + glyph_width, text_top, scale, position, WHITE, opacity);
    std::string sound = osd_volume_text(state);
    if (!state.look.empty()) sound = state.look + "  " + sound;
    // The right side goes where the two would overlap: the position matters more.
    const int sound_width = static_cast<int>(sound.size()) * glyph_width;
    const int sound_left = width - pad - glyph_width - sound_width;
    // The position's right edge plus a two-glyph gap. If the right side would start left of it,
    // that side is left out rather than drawn over the position.
    const int position_right = pad + glyph_width + static_cast<int>(position.size() + 2) * glyph_width;
    if (sound_left >= position_right) {
        add_text(items, sound_left, text_top, scale, sound, WHITE, opacity);
    }
}

// Top left while paused: two upright bars on a shaded square.
static void describe_pause_sign(int scale, std::vector<OsdItem>& items)
{
    // The signs sit twice the bar's padding in from the corner.
    const int pad = 2 * PADDING * scale;
    const int size = SIGN_SIZE * scale;
    add_box(items, pad, pad, size, size, SHADE);
    // The square is cut in fifths: each bar is one fifth wide and three fifths tall, a fifth in
    // from the top and left, with a fifth between them. At scale 1 that is 32 / 5 = 6 pixels wide
    // and 96 / 5 = 19 tall.
    const int bar_width = size / 5, bar_height = size * 3 / 5;
    add_box(items, pad + size / 5, pad + size / 5, bar_width, bar_height, WHITE);
    add_box(items, pad + size * 3 / 5, pad + size / 5, bar_width, bar_height, WHITE);
}

// Top right, for as long as it is true: why nothing is heard.
static void describe_sound_sign(const OsdState& state, int width, int scale,
                                std::vector<OsdItem>& items)
{
    std::string sign;
    // "no sound" is checked first, so it wins when the host is also muted.
    if (state.no_sound) {
        sign = "no sound";
    } else if (state.muted) {
        sign = "muted";
    } else {
        return;
    }
    const int pad = 2 * PADDING * scale;
    const int inner = PADDING * scale;
    const int text_width = static_cast<int>(sign.size()) * FONT_GLYPH_WIDTH * scale;
    const int box_width = text_width + 2 * inner;
    const int box_height = FONT_GLYPH_HEIGHT * scale + 2 * inner;
    const int left = width - pad - box_width;
    add_box(items, left, pad, box_width, box_height, SHADE);
    add_text(items, left + inner, pad + inner, scale, sign, WHITE);
}

// In the middle: the keys in yellow, what they do in white, as large as fits.
static void describe_help(int width, int height, int scale, std::vector<OsdItem>& items)
{
    std::size_t keys_columns = 0, action_columns = 0;
    for (int i = 0; i < OSD_HELP_LINES; ++i) {
        keys_columns = std::max(keys_columns, std::strlen(OSD_HELP[i].keys));
        action_columns = std::max(action_columns, std::strlen(OSD_HELP[i].action));
    }
    // Keys start two glyphs in and actions two glyphs after the widest key, leaving two glyphs at
    // the right: 2 + keys + 2 + action + 2.
    const int columns = static_cast<int>(keys_columns + 2 + action_columns) + 4;
    // One empty row above the lines and one below.
    const int rows = OSD_HELP_LINES + 2;
    // The scale drops until the box fits, but never below 1, so on a tiny overlay the box can
    // still overhang and is clipped when drawn.
    while (scale > 1 && (columns * FONT_GLYPH_WIDTH * scale > width ||
                         rows * FONT_GLYPH_HEIGHT * scale > height)) {
        --scale;
    }
    const int glyph_width = FONT_GLYPH_WIDTH * scale, glyph_height = FONT_GLYPH_HEIGHT * scale;
    const int box_width = columns * glyph_width, box_height = rows * glyph_height;
    // Centred. A box larger than the overlay gets a negative left or top, which clip cuts off.
    const int left = (width - box_width) / 2, top = (height - box_height) / 2;
    add_box(items, left, top, box_width, box_height, HELP_SHADE);
    for (int i = 0; i < OSD_HELP_LINES; ++i) {
        const int y = top + (i + 1) * glyph_height;
        add_text(items, left + 2 * glyph_width, y, scale, OSD_HELP[i].keys, YELLOW);
        add_text(items, left + static_cast<int>(keys_columns + 4) * glyph_width, y, scale,
                 OSD_HELP[i].action, WHITE);
    }
}

std::vector<OsdItem> osd_describe(const OsdState& state, int width, int height)
{
    std::vector<OsdItem> items;
    if (width <= 0 || height <= 0) return items;
    // Integer division: 720 lines give scale 1, 1080 give 2, and anything under 960 stays at 1.
    const int scale = std::max(1, height / LINES_PER_SCALE);
    // The calls' order is the drawing order, back to front: the help box lies over the bar and the
    // signs where they overlap.
    describe_bar(state, width, height, scale, items);
    if (state.paused) describe_pause_sign(scale, items);
    describe_sound_sign(state, width, scale, items);
    if (state.help_shown) describe_help(width, height, scale, items);
    return items;
}

// --- drawing ---

// Source over destination, straight alpha, on red, green, blue, alpha.
static void blend(const std::uint8_t colour[4], std::uint8_t pixel[4])
{
    const int source_alpha = colour[3];
    // A transparent colour leaves the pixel alone. An opaque one, or an empty pixel, takes the
    // colour as it is, which also keeps alpha from being 0 in the division below.
    if (source_alpha == 0) return;
    if (source_alpha == 255 || pixel[3] == 0) {
        std::memcpy(pixel, colour, 4);
        return;
    }
    // below is how much of the old pixel still shows, and the new alpha is the two summed. For
    // example, alpha 160 over an opaque pixel gives below = 255 * 95 / 255 = 95 and alpha 255. The
    // + alpha / 2 rounds the division.
    const int below = pixel[3] * (255 - source_alpha) / 255;
    const int alpha = source_alpha + below;
    for (int channel = 0; channel < 3; ++channel) {
        pixel[channel] = static_cast<std::uint8_t>(
            (colour[channel] * source_alpha + pixel[channel] * below + alpha / 2) / alpha);
    }
    pixel[3] = static_cast<std::uint8_t>(alpha);
}

// Pixels as bytes in the order red, green, blue, alpha (a canvas's image data).
struct RgbaPixels {
    std::uint8_t* bytes;
    void blend_at(std::size_t index, const std::uint8_t colour[4])
    {
        blend(colour, bytes + index * 4);
    }
};

// Pixels as ARGB8888 words (a texture's).
struct ArgbPixels {
    std::uint32_t* words;
    void blend_at(std::size_t index, const std::uint8_t colour[4])
    {
        const std::uint32_t word = words[index];
        // Unpacked to red, green, blue, alpha so the same blend serves both layouts, then packed
        // back into the word.
        std::uint8_t pixel[4] = {static_cast<std::uint8_t>(word >> 16),
                                 static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word),
                                 static_cast<std::uint8_t>(word >> 24)};
        blend(colour, pixel);
        words[index] = static_cast<std::uint32_t>(pixel[3]) << 24 | pixel[0] << 16 |
                       pixel[1] << 8 | pixel[2];
    }
};

// The part of a box inside the overlay; empty when none is.
struct Span {
    int left, right, top, bottom;
};
// A box wholly outside gives left >= right or top >= bottom, so the loops over it in fill and
// osd_render_argb do nothing.
static Span clip(int x, int y, int box_width, int box_height, int width, int height)
{
    return {std::max(x, 0), std::min(x + box_width, width), std::max(y, 0),
            std::min(y + box_height, height)};
}

template <class Pixels>
static void fill(int x, int y, int box_width, int box_height, const std::uint8_t colour[4],
                 int width, int height, Pixels pixels)
{
    const Span span = clip(x, y, box_width, box_height, width, height);
    for (int row = span.top; row < span.bottom; ++row) {
        for (int column = span.left; column < span.right; ++column) {
            // Row-major: the row times the overlay's width, plus the column.
            pixels.blend_at(static_cast<std::size_t>(row) * width + column, colour);
        }
    }
}

template <class Pixels>
static void draw_text(const OsdItem& text, int width, int height, Pixels pixels)
{
    const int scale = std::max(text.scale, 1);
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        // Each character byte indexes the font directly. Each glyph row is one byte, with its
        // leftmost pixel in the high bit.
        const std::uint8_t* glyph = VGA_FONT[static_cast<unsigned char>(text.text[i])];
        const int left = text.x + static_cast<int>(i) * FONT_GLYPH_WIDTH * scale;
        for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row) {
            for (int column = 0; column < FONT_GLYPH_WIDTH; ++column) {
                if (!(glyph[row] & (0x80 >> column))) continue;
                // Every set font pixel becomes a scale x scale square, clipped like any box.
                fill(left + column * scale, text.y + row * scale, scale, scale, text.colour,
                     width, height, pixels);
            }
        }
    }
}

template <class Pixels>
static void draw_items(const std::vector<OsdItem>& items, int width, int height, Pixels pixels)
{
    for (const OsdItem& item : items) {
        if (item.kind == OsdItem::BOX) {
            fill(item.x, item.y, item.width, item.height, item.colour, width, height, pixels);
        } else {
            draw_text(item, width, height, pixels);
        }
    }
}

void osd_render(const std::vector<OsdItem>& items, int width, int height, std::uint8_t* rgba)
{
    if (width <= 0 || height <= 0) return;
    // Cleared to transparent first, so the first item blended onto each pixel is copied straight
    // in.
    std::memset(rgba, 0, static_cast<std::size_t>(width) * height * 4);
    draw_items(items, width, height, RgbaPixels{rgba});
}

void osd_render_argb(const std::vector<OsdItem>& drawn, const std::vector<OsdItem>& items,
                     int width, int height, std::uint32_t* argb)
{
    if (width <= 0 || height <= 0) return;
    // Clearing the rectangles of the previous items covers every pixel they set, because text only
    // draws inside its item's box. The rest of the buffer must already be transparent.
    for (const OsdItem& item : drawn) {
        const Span span = clip(item.x, item.y, item.width, item.height, width, height);
        for (int row = span.top; row < span.bottom; ++row) {
            std::uint32_t* line = argb + static_cast<std::size_t>(row) * width;
            std::fill(line + span.left, line + span.right, 0u);
        }
    }
    draw_items(items, width, height, ArgbPixels{argb});
}
