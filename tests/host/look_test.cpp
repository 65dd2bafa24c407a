// look_test.cpp - the looks drawn off screen through OpenGL ES: sharp exactly as the
// captures scale, vga by the properties a monitor's picture has.
#include "host/gpu/offscreen.h"
#include "host/look.h"
#include "host/picture.h"
#include "host/scale.h"
#include "host/text_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A mode 13h refresh that owns its memory.
struct GraphicsFixture {
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
    std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(PALETTE_RGB_BYTES);
    std::uint8_t mask = 0xFF;

    RefreshPicture picture() const
    {
        RefreshPicture picture{};
        picture.graphics = true;
        picture.frame = frame.data();
        picture.pixel_mask = mask;
        picture.dac = dac.data();
        return picture;
    }
};

// Every index used and every entry a different colour, so that a pixel from the wrong place
// or through the wrong entry shows; the mask hides bit 7.
GraphicsFixture scrambled_graphics()
{
    GraphicsFixture fixture;
    for (std::size_t i = 0; i < fixture.frame.size(); ++i) {
        fixture.frame[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    for (std::size_t i = 0; i < fixture.dac.size(); ++i) {
        fixture.dac[i] = static_cast<std::uint8_t>((i * 40503u) >> 5 & 0x3F);
    }
    fixture.mask = 0x7F;
    return fixture;
}

// A fire-like picture: a palette ramp from black through red and yellow to white, rising in
// tongues from the bottom.
GraphicsFixture fire_graphics()
{
    GraphicsFixture fixture;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        const int level = entry / 4;  // 0..63
        fixture.dac[entry * 3] = static_cast<std::uint8_t>(std::min(63, level * 3));
        fixture.dac[entry * 3 + 1] = static_cast<std::uint8_t>(std::clamp(level * 3 - 63, 0, 63));
        fixture.dac[entry * 3 + 2] = static_cast<std::uint8_t>(std::clamp(level * 3 - 126, 0, 63));
    }
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
        for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
            const double tongue = 0.5 + 0.5 * std::sin(x * 0.21) * std::sin(x * 0.05 + y * 0.03);
            const double heat = (y / 199.0) * (0.6 + 0.4 * tongue);
            fixture.frame[y * GRAPHICS_WIDTH + x] =
                static_cast<std::uint8_t>(std::clamp(heat * 255.0, 0.0, 255.0));
        }
    }
    return fixture;
}

GraphicsFixture flat_graphics(std::uint8_t level)
{
    GraphicsFixture fixture;
    fixture.dac[3] = fixture.dac[4] = fixture.dac[5] = level;
    std::fill(fixture.frame.begin(), fixture.frame.end(), 1);
    return fixture;
}

struct TextFixture {
    std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(TEXT_COLUMNS * TEXT_ROWS, 0x0720);

    RefreshPicture picture() const
    {
        RefreshPicture picture{};
        picture.graphics = false;
        picture.text = cells.data();
        picture.cursor_column = -1;
        picture.cursor_row = -1;
        return picture;
    }
};

struct Rendered {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    int channel(int x, int y, int shift) const
    {
        return static_cast<int>(argb[static_cast<std::size_t>(y) * width + x] >> shift & 0xFF);
    }
    double grey(int x, int y) const
    {
        return (channel(x, y, 16) + channel(x, y, 8) + channel(x, y, 0)) / 3.0;
    }
    double mean() const
    {
        double sum = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) sum += grey(x, y);
        }
        return sum / (static_cast<double>(width) * height);
    }
    double row_mean(int y, int from_x, int to_x) const
    {
        double sum = 0;
        for (int x = from_x; x < to_x; ++x) sum += grey(x, y);
        return sum / (to_x - from_x);
    }
};

Rendered render(const RefreshPicture& picture, Look look, int width, int height)
{
    OffscreenLook offscreen;
    std::string error;
    Rendered rendered;
    if (!offscreen.start(width, height, &error)) {
        ADD_FAILURE() << error;
        return rendered;
    }
    rendered.width = width;
    rendered.height = height;
    rendered.argb.resize(static_cast<std::size_t>(width) * height);
    if (!offscreen.render(picture, look, rendered.argb.data(), &error)) ADD_FAILURE() << error;
    return rendered;
}

}  // namespace

TEST(Look, NamesRoundTripAndCycle)
{
    Look look = Look::vga;
    EXPECT_TRUE(host_look_from_name("sharp", &look));
    EXPECT_EQ(look, Look::sharp);
    EXPECT_FALSE(host_look_from_name("VGA", &look));
    EXPECT_FALSE(host_look_from_name("", &look));
    EXPECT_EQ(look, Look::sharp);
    EXPECT_STREQ(host_look_name(host_look_next(Look::sharp)), "vga");
    EXPECT_STREQ(host_look_name(host_look_next(Look::vga)), "sharp");
}

TEST(LookSharp, At1600By1200IsTheCapturesNearestScaleExactly)
{
    const GraphicsFixture fixture = scrambled_graphics();
    const RefreshPicture picture = fixture.picture();
    std::vector<std::uint32_t> argb(GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
    host_refresh_to_argb(picture, argb.data());
    std::vector<std::uint8_t> expected(1600 * 1200 * 3);
    host_scale_argb_to_rgb(argb.data(), GRAPHICS_WIDTH, GRAPHICS_HEIGHT, expected.data(), 1600,
                           1200, 1600 * 3);

    const Rendered rendered = render(picture, Look::sharp, 1600, 1200);
    ASSERT_EQ(rendered.argb.size(), 1600u * 1200u);
    int different = 0;
    for (std::size_t i = 0; i < rendered.argb.size(); ++i) {
        const std::uint32_t want = 0xFF000000u | expected[i * 3] << 16 |
                                   expected[i * 3 + 1] << 8 | expected[i * 3 + 2];
        if (rendered.argb[i] != want && different++ < 3) {
            ADD_FAILURE() << "pixel " << i % 1600 << "," << i / 1600 << ": " << std::hex
                          << rendered.argb[i] << " for " << want;
        }
    }
    EXPECT_EQ(different, 0);
}

// Columns of one source colour stay pure; between two source pixels at most one output
// column (or row) is a blend. The frame is letterboxed where the output is not 4:3.
TEST(LookSharp, AtOtherSizesBlendsAtMostOneColumnOrRowAtEachEdge)
{
    // Alternating black and white columns and rows: every source edge is a full step.
    GraphicsFixture fixture;
    fixture.dac[3] = fixture.dac[4] = fixture.dac[5] = 63;
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
        for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
            fixture.frame[y * GRAPHICS_WIDTH + x] = static_cast<std::uint8_t>((x / 1 + y / 1) & 1);
        }
    }
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1280, 960}, Size{1440, 1080}, Size{1920, 1080}, Size{700, 500}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Rendered rendered = render(fixture.picture(), Look::sharp, size.width, size.height);
        ASSERT_FALSE(rendered.argb.empty());
        const ScreenRect frame = host_frame_rect(size.width, size.height);
        EXPECT_EQ(rendered.argb[0], 0xFF000000u);  // a bar, or the first pixel: black
        auto blended = [&](int x, int y) {
            const int level = rendered.channel(x, y, 16);
            return level != 0 && level != 255;
        };
        int blended_columns = 0, previous = false;
        const int row = frame.y + frame.height / 2;  // a row with no blend down
        const int centre_row = blended(frame.x, row) ? row + 1 : row;
        for (int x = frame.x; x < frame.x + frame.width; ++x) {
            const bool now = blended(x, centre_row);
            EXPECT_FALSE(now && previous) << "two blended columns at " << x;
            blended_columns += now;
            previous = now;
        }
        EXPECT_LE(blended_columns, GRAPHICS_WIDTH);
        previous = false;
        const int column = blended(frame.x + frame.width / 2, centre_row)
                               ? frame.x + frame.width / 2 + 1
                               : frame.x + frame.width / 2;
        for (int y = frame.y; y < frame.y + frame.height; ++y) {
            const bool now = blended(column, y);
            EXPECT_FALSE(now && previous) << "two blended rows at " << y;
            previous = now;
        }
    }
}

TEST(LookVga, KeepsTheAverageBrightnessOfSharpWithinTenPercent)
{
    TextFixture text;
    const char* line = "C:\\>TAVREL   A 1998 intro on a VGA, in colour and in text";
    for (int row = 2; row < TEXT_ROWS; row += 3) {
        for (int i = 0; line[i] != '\0'; ++i) {
            text.cells[row * TEXT_COLUMNS + i] =
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(line[i]) | (row % 15 + 1) << 8);
        }
    }
    const GraphicsFixture fire = fire_graphics(), grey = flat_graphics(32);
    struct Case {
        const char* name;
        RefreshPicture picture;
        int width, height;
    } cases[] = {
        {"fire 1600x1200", fire.picture(), 1600, 1200},
        {"fire 1440x1080", fire.picture(), 1440, 1080},
        {"fire 2880x2160", fire.picture(), 2880, 2160},
        {"grey 1280x960", grey.picture(), 1280, 960},
        {"text 1600x1200", text.picture(), 1600, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sharp = render(c.picture, Look::sharp, c.width, c.height).mean();
        const double vga = render(c.picture, Look::vga, c.width, c.height).mean();
        ASSERT_GT(sharp, 1.0);
        EXPECT_NEAR(vga / sharp, 1.0, 0.10) << "sharp " << sharp << ", vga " << vga;
    }
}

// In a flat area, rows repeat every scanned line (3 pixels at 1200 lines) with a visible
// step between the beam's middle and the gap; at 1080 lines they are even: no period of 2
// or 3 for the eye to catch, or to beat with the display's rows.
TEST(LookVga, ShowsScanlinesAt1200LinesAndNoneAt1080)
{
    const GraphicsFixture grey = flat_graphics(40);
    const Rendered tall = render(grey.picture(), Look::vga, 1600, 1200);
    ASSERT_FALSE(tall.argb.empty());
    double lowest = 1e9, highest = 0;
    for (int y = 600; y < 612; ++y) {
        const double here = tall.row_mean(y, 400, 1200);
        EXPECT_NEAR(here, tall.row_mean(y + 3, 400, 1200), 0.5) << "row " << y;
        lowest = std::min(lowest, here);
        highest = std::max(highest, here);
    }
    EXPECT_GT(highest - lowest, 8.0) << "no scanlines";

    const Rendered wide = render(grey.picture(), Look::vga, 1440, 1080);
    ASSERT_FALSE(wide.argb.empty());
    for (int y = 500; y < 560; ++y) {
        for (int period : {1, 2, 3}) {
            EXPECT_NEAR(wide.row_mean(y, 300, 1100), wide.row_mean(y + period, 300, 1100), 1.0)
                << "rows " << y << " and " << y + period;
        }
    }
}

// The grille's stripes only where there are pixels enough to draw them.
TEST(LookVga, DrawsTheMaskOnlyAtFourK)
{
    const GraphicsFixture grey = flat_graphics(40);
    const Rendered normal = render(grey.picture(), Look::vga, 1600, 1200);
    const Rendered large = render(grey.picture(), Look::vga, 2880, 2160);
    ASSERT_FALSE(normal.argb.empty());
    ASSERT_FALSE(large.argb.empty());
    EXPECT_EQ(normal.channel(800, 600, 16), normal.channel(800, 600, 8));
    int striped = 0;
    for (int x = 1440; x < 1446; ++x) {
        striped += large.channel(x, 1080, 16) != large.channel(x, 1080, 8);
    }
    EXPECT_GE(striped, 4);
}

// The light of a character stays in its 9 x 16 cell: what spills over is the beam's edge,
// not a neighbour's worth.
TEST(LookVga, KeepsTextCharactersInTheirCells)
{
    TextFixture text;
    const int column = 40, row = 12;
    text.cells[row * TEXT_COLUMNS + column] = 0x0F00 | 'M';
    for (const Look look : {Look::sharp, Look::vga}) {
        SCOPED_TRACE(host_look_name(look));
        const Rendered rendered = render(text.picture(), look, 1600, 1200);
        ASSERT_FALSE(rendered.argb.empty());
        const double left = column * TEXT_CELL_WIDTH * 1600.0 / TEXT_PICTURE_WIDTH;
        const double right = (column + 1) * TEXT_CELL_WIDTH * 1600.0 / TEXT_PICTURE_WIDTH;
        const double top = row * TEXT_CELL_HEIGHT * 1200.0 / TEXT_PICTURE_HEIGHT;
        const double bottom = (row + 1) * TEXT_CELL_HEIGHT * 1200.0 / TEXT_PICTURE_HEIGHT;
        double inside = 0, outside = 0;
        for (int y = 0; y < 1200; ++y) {
            for (int x = 0; x < 1600; ++x) {
                const double light = rendered.grey(x, y);
                const bool in_cell = x >= left && x < right && y >= top && y < bottom;
                (in_cell ? inside : outside) += light;
            }
        }
        ASSERT_GT(inside, 0.0);
        EXPECT_LT(outside / (inside + outside), 0.01);
    }
}
