// offscreen_test.cpp - the off-screen buffers: their block, spare row, fill, present and release.
#include "video/offscreen.h"

#include "pc/pc_test.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

constexpr std::uint32_t PICTURE_BYTES = 64000;
constexpr std::uint32_t BLOCK_BYTES = 64320;
constexpr std::uint8_t SPARE_ROW_MARK = 0xA5;

// Where a block first differs from value, or -1.
static long first_other_byte(const std::uint8_t* bytes, std::uint32_t count, std::uint8_t value)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes[i] != value) return static_cast<long>(i);
    }
    return -1;
}

class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { pc_test_reset(); }
    void TearDown() override { offscreen_free(buffer); }
    OffscreenBuffer buffer = {nullptr, 0, 0};
};

TEST_F(OffscreenTest, CreateTakesAPictureAndASpareRowAndClearsThePicture)
{
    const std::uint32_t before = pc_test_heap_in_use();
    ASSERT_EQ(offscreen_create(buffer, 200), 1);
    ASSERT_NE(buffer.pixels, nullptr);
    EXPECT_EQ(pc_test_heap_in_use() - before, BLOCK_BYTES);
    EXPECT_EQ(buffer.row_count, 200);
    EXPECT_EQ(buffer.word_count, 32000);
    EXPECT_EQ(first_other_byte(buffer.pixels, PICTURE_BYTES, 0), -1);
}

TEST_F(OffscreenTest, FillUsesTheLowByteAndSparesTheSpareRow)
{
    struct FillCase { const char* name; std::uint16_t value; std::uint8_t expected; };
    const FillCase cases[] = {
        {"only the low byte is used", 0x1FF, 0xFF},
        {"zero clears", 0x000, 0x00},
    };
    ASSERT_EQ(offscreen_create(buffer, 200), 1);
    std::memset(buffer.pixels + PICTURE_BYTES, SPARE_ROW_MARK, 320);
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        offscreen_fill(buffer, c.value);
        EXPECT_EQ(first_other_byte(buffer.pixels, PICTURE_BYTES, c.expected), -1);
        EXPECT_EQ(first_other_byte(buffer.pixels + PICTURE_BYTES, 320, SPARE_ROW_MARK), -1);
    }
}

TEST_F(OffscreenTest, PresentCopiesThePictureButNotTheSpareRow)
{
    ASSERT_EQ(offscreen_create(buffer, 200), 1);
    for (std::uint32_t i = 0; i < PICTURE_BYTES; ++i) {
        buffer.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    }
    std::memset(buffer.pixels + PICTURE_BYTES, SPARE_ROW_MARK, 320);
    std::memset(video_memory, 0, PICTURE_BYTES);
    offscreen_present(buffer);
    EXPECT_EQ(std::memcmp(video_memory, buffer.pixels, PICTURE_BYTES), 0);
}

TEST_F(OffscreenTest, ARefusedBlockLeavesNoBlockAndChangesNothing)
{
    OffscreenBuffer never_created = {nullptr, 0, 0};
    offscreen_free(never_created);  // nothing to give back

    buffer.row_count = 17;
    buffer.word_count = 2720;
    pc_test_set_heap_limit(BLOCK_BYTES - 1);
    EXPECT_EQ(offscreen_create(buffer, 200), 0);
    EXPECT_EQ(buffer.pixels, nullptr);
    EXPECT_EQ(buffer.row_count, 17);
    EXPECT_EQ(buffer.word_count, 2720);
    offscreen_free(buffer);
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

TEST_F(OffscreenTest, FreeGivesTheBlockBackOnce)
{
    ASSERT_EQ(offscreen_create(buffer, 200), 1);
    offscreen_free(buffer);
    EXPECT_EQ(buffer.pixels, nullptr);
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
    offscreen_free(buffer);  // a second release finds no block
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}
