// picture_test.cpp - refreshes as the DAC shows them: indexed PNG frames and ARGB pixels.
#include "host/picture.h"

#include "host/captures/png_file.h"
#include "file/output_file.h"
#include "common/test_pictures.h"
#include "common/test_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace {

// A refresh whose frame holds every index and whose DAC has a chosen component in each
// channel of each entry.
struct TestRefresh {
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(FRAME_BYTES);
    std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(PALETTE_RGB_BYTES);
    RefreshPicture picture{};

    explicit TestRefresh(std::uint8_t pixel_mask)
    {
        for (int i = 0; i < FRAME_BYTES; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            dac[i * 3] = static_cast<std::uint8_t>(i & 63);
            dac[i * 3 + 1] = static_cast<std::uint8_t>(63 - (i & 63));
            dac[i * 3 + 2] = static_cast<std::uint8_t>(i >> 2);
        }
        picture.graphics = true;
        picture.frame = frame.data();
        picture.dac = dac.data();
        picture.pixel_mask = pixel_mask;
    }
};

struct WidenCase {
    std::uint8_t component, expected;
};

// (c << 2) | (c >> 4), worked out by hand.
constexpr WidenCase WIDEN_CASES[] = {
    {0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {42, 170}, {62, 251}, {63, 255},
};

}  // namespace

TEST(Picture, WidensDacComponentsToEightBits)
{
    for (const WidenCase& c : WIDEN_CASES) {
        EXPECT_EQ(host_widen_component(c.component), c.expected) << int(c.component);
    }
}

TEST(Picture, FramePngHoldsTheMaskedIndicesAndTheWidenedDac)
{
    struct MaskCase {
        std::uint8_t mask;
    };
    for (const MaskCase c : {MaskCase{0xFF}, MaskCase{0x0F}, MaskCase{0x00}}) {
        SCOPED_TRACE(int(c.mask));
        TestRefresh refresh(c.mask);
        std::vector<std::uint8_t> indices(FRAME_BYTES);
        std::uint8_t palette[PALETTE_RGB_BYTES];
        host_frame_as_shown(refresh.picture, indices.data());
        host_palette_rgb(refresh.picture.dac, palette);
        std::vector<std::uint8_t> png;
        std::string error;
        ASSERT_TRUE(host_encode_indexed_png(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, indices.data(),
                                            palette, PALETTE_ENTRIES, &png, &error))
            << error;
        ScratchFolder folder;
        ASSERT_TRUE(output_file_write(folder / "frame.png", png.data(), png.size(), false, &error))
            << error;

        const ReadPng decoded = read_png(folder / "frame.png");
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 320u);
        EXPECT_EQ(decoded.height, 200u);
        EXPECT_EQ(decoded.bit_depth, 8);
        EXPECT_EQ(decoded.color_type, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(decoded.palette.size(), 256u);
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            const std::uint8_t* entry = refresh.dac.data() + i * 3;
            ASSERT_EQ(decoded.palette[i].red, (entry[0] << 2) | (entry[0] >> 4)) << "entry " << i;
            ASSERT_EQ(decoded.palette[i].green, (entry[1] << 2) | (entry[1] >> 4)) << "entry " << i;
            ASSERT_EQ(decoded.palette[i].blue, (entry[2] << 2) | (entry[2] >> 4)) << "entry " << i;
        }
        ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(FRAME_BYTES));
        for (int i = 0; i < FRAME_BYTES; ++i) {
            ASSERT_EQ(decoded.pixels[i], refresh.frame[i] & c.mask) << "pixel " << i;
        }
    }
}

TEST(Picture, ArgbLooksEachMaskedIndexUpInTheDac)
{
    TestRefresh refresh(0x3C);
    int width = 0, height = 0;
    host_refresh_size(refresh.picture, &width, &height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);
    std::vector<std::uint32_t> argb(FRAME_BYTES);
    host_refresh_to_argb(refresh.picture, argb.data());
    for (int i = 0; i < FRAME_BYTES; ++i) {
        const std::uint8_t* entry = refresh.dac.data() + (refresh.frame[i] & 0x3C) * 3;
        const std::uint32_t red = host_widen_component(entry[0]);
        const std::uint32_t green = host_widen_component(entry[1]);
        const std::uint32_t blue = host_widen_component(entry[2]);
        const std::uint32_t expected = 0xFF000000u | red << 16 | green << 8 | blue;
        ASSERT_EQ(argb[i], expected) << "pixel " << i;
    }
}

// A repeat may be sent on without drawing it again: only when nothing it shows changed and,
// on the text screen, neither blink has turned since the refresh before.
TEST(Picture, ARefreshRepeatsOnlyWhenItsPixelsCannotDiffer)
{
    const struct {
        const char* name;
        bool graphics, unchanged;
        std::uint64_t previous, number;
        bool repeats;
    } cases[] = {
        {"graphics, unchanged", true, true, 99, 100, true},
        {"graphics, changed", true, false, 99, 100, false},
        {"graphics, a refresh missed between", true, true, 98, 100, false},
        {"text, unchanged within a cursor phase", false, true, 16, 17, true},
        {"text, unchanged, the cursor goes out", false, true, 15, 16, false},
        {"text, unchanged, the cursor and blinking text come back", false, true, 31, 32, false},
        {"text, changed", false, false, 16, 17, false},
    };
    TestRefresh refresh(0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refresh.picture.graphics = c.graphics;
        refresh.picture.unchanged = c.unchanged;
        refresh.picture.number = c.number;
        EXPECT_EQ(host_refresh_repeats(refresh.picture, c.previous), c.repeats);
    }
}
