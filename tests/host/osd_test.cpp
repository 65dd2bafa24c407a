// osd_test.cpp - the on-screen display: what it says, when it shows, and how it is drawn.
#include "host/osd.h"
#include "host/vga_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Overlay {
    int width, height;
    std::vector<std::uint8_t> rgba;

    Overlay(const OsdState& state, int width_, int height_) : width(width_), height(height_)
    {
        rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xEE);
        osd_render(osd_describe(state, width, height), width, height, rgba.data());
    }
    const std::uint8_t* at(int x, int y) const
    {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    bool all_transparent() const
    {
        for (std::size_t i = 3; i < rgba.size(); i += 4) {
            if (rgba[i] != 0) return false;
        }
        return true;
    }
};

OsdState playing_at(double time_s, double since_activity_s)
{
    OsdState state;
    state.time_s = time_s;
    state.length_s = 22.08;
    state.refresh = 864;
    state.since_activity_s = since_activity_s;
    return state;
}

const OsdItem* find_text(const std::vector<OsdItem>& items, const std::string& text)
{
    for (const OsdItem& item : items) {
        if (item.kind == OsdItem::TEXT && item.text == text) return &item;
    }
    return nullptr;
}

}  // namespace

TEST(Osd, SaysThePositionAndTheVolume)
{
    OsdState state = playing_at(12.3449, 0);
    EXPECT_EQ(osd_position_text(state), "12.34 s / 22.08 s  refresh 864");
    state.length_s = 0;
    EXPECT_EQ(osd_position_text(state), "12.34 s  refresh 864") << "a length not yet known";
    state.volume_percent = 80;
    EXPECT_EQ(osd_volume_text(state), "volume 80%");
    state.volume_percent = 140;
    EXPECT_EQ(osd_volume_text(state), "volume 100%");
    state.muted = true;
    EXPECT_EQ(osd_volume_text(state), "muted");
}

TEST(Osd, BarFadesAboutTwoSecondsAfterActivityWhilePlaying)
{
    struct Case {
        const char* name;
        bool paused;
        double since_activity_s;
        double opacity;
        bool fading;
    };
    constexpr Case CASES[] = {
        {"just after a seek", false, 0.0, 1.0, true},
        {"still whole", false, 1.9, 1.0, true},
        {"half faded", false, 2.25, 0.5, true},
        {"gone", false, 2.6, 0.0, false},
        {"long gone", false, 600, 0.0, false},
        {"paused stays", true, 600, 1.0, false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        OsdState state = playing_at(5, c.since_activity_s);
        state.paused = c.paused;
        EXPECT_NEAR(osd_bar_opacity(state), c.opacity, 1e-9);
        EXPECT_EQ(osd_fading(state), c.fading);
        EXPECT_EQ(osd_shows_anything(state), c.opacity > 0);
        const Overlay overlay(state, 640, 480);
        EXPECT_EQ(overlay.all_transparent(), c.opacity == 0);
        // The bottom row is the bar's shade, as opaque as the bar is.
        EXPECT_NEAR(overlay.at(320, 479)[3], 160 * c.opacity, 1);
    }
}

TEST(Osd, PauseSignOnlyWhilePaused)
{
    OsdState state = playing_at(5, 0);
    const Overlay playing(state, 640, 480);
    state.paused = true;
    const Overlay paused(state, 640, 480);
    // The middle of the sign's left bar: 8 px in, a fifth of its 32 px square, half up.
    const int x = 8 + 32 / 5 + 2, y = 8 + 16;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(paused.at(x, y), paused.at(x, y) + 4),
              std::vector<std::uint8_t>(white, white + 4));
    EXPECT_EQ(playing.at(x, y)[3], 0);
    // Between the bars the shade shows the picture through.
    EXPECT_EQ(paused.at(8 + 16, y)[3], 160);
}

TEST(Osd, TextIsTheVgaFontBlownUp)
{
    const OsdState state = playing_at(12.34, 0);
    for (const int height : {480, 1080}) {
        SCOPED_TRACE(height);
        const int width = height * 4 / 3;
        const std::vector<OsdItem> items = osd_describe(state, width, height);
        const OsdItem* position = find_text(items, "12.34 s / 22.08 s  refresh 864");
        ASSERT_NE(position, nullptr);
        EXPECT_EQ(position->scale, height / 480);
        EXPECT_NE(find_text(items, "volume 100%"), nullptr);
        const Overlay overlay(state, width, height);
        // Each pixel of the first glyph, "1", is white where the font sets it, shade elsewhere.
        for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row) {
            for (int column = 0; column < FONT_GLYPH_WIDTH; ++column) {
                const bool set = VGA_FONT[static_cast<unsigned char>('1')][row] & (0x80 >> column);
                const std::uint8_t* pixel = overlay.at(position->x + column * position->scale,
                                                       position->y + row * position->scale);
                ASSERT_EQ(pixel[0], set ? 255 : 0) << row << "," << column;
                ASSERT_EQ(pixel[3], set ? 255 : 160) << row << "," << column;
            }
        }
    }
}

TEST(Osd, HelpListsThePlayersKeys)
{
    std::string keys;
    for (int i = 0; i < OSD_HELP_LINES; ++i) keys += std::string(OSD_HELP[i].keys) + "|";
    for (const char* key : {"Space", "P", "Right", "Left", "PgDn", "PgUp", "Home", "M", "+", "-",
                            "?", "F1", "F11", "F12", "Esc"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
    const std::string hint = OSD_KEY_HINT;
    for (const char* key : {"Space", "arrows", "?"}) {
        EXPECT_NE(hint.find(key), std::string::npos) << key;
    }
    OsdState state = playing_at(5, 600);
    state.help_shown = true;
    const std::vector<OsdItem> items = osd_describe(state, 640, 480);
    EXPECT_NE(find_text(items, "Space, P"), nullptr);
    EXPECT_NE(find_text(items, "this help"), nullptr);
    EXPECT_EQ(Overlay(state, 640, 480).at(320, 240)[3], 208) << "the help's shade in the middle";
}

TEST(Osd, EverythingFitsOrIsCutOffAtAnySize)
{
    OsdState state = playing_at(21.5, 0);
    state.paused = state.help_shown = state.muted = true;
    state.look = "sharp";
    for (const int height : {240, 480, 1080, 2160}) {
        SCOPED_TRACE(height);
        const int width = height * 4 / 3;
        for (const OsdItem& item : osd_describe(state, width, height)) {
            SCOPED_TRACE(item.text);
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            EXPECT_LE(item.x + item.width, width);
            EXPECT_LE(item.y + item.height, height);
        }
    }
    // Too small for anything to fit: drawn cut off, never past the buffer's end.
    for (const int size : {0, 1, 7, 33}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4 + 64, 0xEE);
        osd_render(osd_describe(state, size, size), size, size, rgba.data());
        for (std::size_t i = rgba.size() - 64; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], 0xEE);
    }
}

TEST(Osd, TextureWordsKeptFromPictureToPictureEqualAFreshDrawing)
{
    // Help and a pause sign, then only a fading bar, then nothing: each drawn over the last.
    OsdState helped = playing_at(5, 0);
    helped.paused = helped.help_shown = helped.muted = true;
    const OsdState fading = playing_at(7.5, 2.2);
    const OsdState gone = playing_at(9, 60);
    constexpr int WIDTH = 640, HEIGHT = 480;
    std::vector<std::uint32_t> argb(WIDTH * HEIGHT, 0);
    std::vector<OsdItem> drawn;
    const OsdState* const states[] = {&helped, &fading, &helped, &gone};
    for (const OsdState* state : states) {
        const std::vector<OsdItem> items = osd_describe(*state, WIDTH, HEIGHT);
        osd_render_argb(drawn, items, WIDTH, HEIGHT, argb.data());
        drawn = items;
        const Overlay fresh(*state, WIDTH, HEIGHT);
        int differing = 0;
        for (int i = 0; i < WIDTH * HEIGHT; ++i) {
            const std::uint8_t* rgba = &fresh.rgba[static_cast<std::size_t>(i) * 4];
            const std::uint32_t want = static_cast<std::uint32_t>(rgba[3]) << 24 |
                                       rgba[0] << 16 | rgba[1] << 8 | rgba[2];
            differing += argb[i] != want;
        }
        EXPECT_EQ(differing, 0) << osd_position_text(*state);
    }
}
