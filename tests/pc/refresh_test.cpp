// refresh_test.cpp - the pictures a host gets, and the order of things at the intro's polls.
#include "recording_host.h"

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t INPUT_STATUS = 0x3DA;
constexpr std::uint8_t RETRACE_BIT = 0x08;
constexpr std::int64_t LINES_PER_REFRESH = 449;

void wait_for_retrace()
{
    while (pc_port_in(INPUT_STATUS) & RETRACE_BIT) {}
    while (!(pc_port_in(INPUT_STATUS) & RETRACE_BIT)) {}
}

void wait_ticks(std::uint16_t ticks)
{
    const std::uint16_t start = pc_bios_ticks();
    while (static_cast<std::uint16_t>(pc_bios_ticks() - start) < ticks) {}
}

class Refresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Host host = recording_host();
        pc_test_reset(&host);
    }
    void TearDown() override { pc_test_reset(); }
};

TEST_F(Refresh, OnePicturePerRefreshAtTheEndOfLine413NumberedFromZero)
{
    for (int i = 0; i < 10; ++i) wait_for_retrace();
    // A long tick wait still gives every refresh its picture.
    wait_ticks(91);
    wait_for_retrace();

    const std::int64_t now = pc_time_ns();
    ASSERT_FALSE(recording.pictures.empty());
    for (std::size_t i = 0; i < recording.pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recording.pictures[i].number, i);
        EXPECT_EQ(recording.pictures[i].time_ns,
                  line_start_ns_down(static_cast<std::int64_t>(i) * LINES_PER_REFRESH + 414));
    }
    // Every picture whose time has come has gone out, and none other.
    const std::int64_t last = recording.pictures.back().time_ns;
    EXPECT_LE(last, now);
    EXPECT_GT(line_start_ns_down(static_cast<std::int64_t>(recording.pictures.size()) *
                                     LINES_PER_REFRESH + 414),
              now);
}

enum Change { NOTHING, MODE_13H, PIXEL, DAC_ENTRY, PIXEL_MASK, TEXT_MODE, LINE, EMPTY_PRINT };

void apply_change(Change change)
{
    switch (change) {
    case NOTHING:
        break;
    case MODE_13H:
        pc_bios_set_video_mode(0x13);
        break;
    case PIXEL:
        pc_video_memory()[63999] = 7;
        break;
    case DAC_ENTRY:
        pc_port_out(0x3C8, 200);
        for (int i = 0; i < 3; ++i) pc_port_out(0x3C9, 1);
        break;
    case PIXEL_MASK:
        pc_port_out(0x3C6, 0x0F);
        break;
    case TEXT_MODE:
        pc_bios_set_video_mode(0x03);
        break;
    case LINE:
        pc_print("hello\n");
        break;
    case EMPTY_PRINT:
        pc_print("%s", "");
        break;
    }
}

TEST_F(Refresh, UnchangedSaysWhetherAnythingShownDiffersFromThePreviousPicture)
{
    struct Step {
        const char* name;
        Change change;
        bool unchanged;
    };
    const Step steps[] = {
        {"mode 13h set", MODE_13H, false},
        {"nothing done", NOTHING, true},
        {"a pixel written", PIXEL, false},
        {"the same pixel written again", PIXEL, true},
        {"a DAC entry written", DAC_ENTRY, false},
        {"the same DAC entry written again", DAC_ENTRY, true},
        {"the pixel mask", PIXEL_MASK, false},
        {"back to text mode", TEXT_MODE, false},
        {"a line printed", LINE, false},
        {"printed nothing", EMPTY_PRINT, true},
    };
    // Past the first picture, of power-on's text screen.
    wait_for_retrace();
    wait_for_retrace();
    ASSERT_EQ(recording.pictures.size(), 1u);
    EXPECT_FALSE(recording.pictures[0].unchanged);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        apply_change(step.change);
        const std::size_t before = recording.pictures.size();
        // A mode set takes the BIOS long enough for the refreshes meanwhile to show the old
        // mode: the picture that counts is the first after the change.
        while (recording.pictures.size() == before) wait_for_retrace();
        ASSERT_EQ(recording.pictures.size(), before + 1);
        EXPECT_EQ(recording.pictures.back().unchanged, step.unchanged);
    }
}

TEST_F(Refresh, TextPicturesCarryTheCellsAndTheCursor)
{
    pc_print("AB\nC");
    wait_for_retrace();
    wait_for_retrace();
    const RecordedPicture& picture = recording.pictures.back();
    EXPECT_FALSE(picture.graphics);
    EXPECT_EQ(picture.first_cell, 'A' | 0x07 << 8);
    EXPECT_EQ(picture.cursor_column, 1);
    EXPECT_EQ(picture.cursor_row, 1);
    EXPECT_FALSE(recording.pictures.front().unchanged);
}

TEST_F(Refresh, AtAPollPicturesComeFirstThenTheHostThenItsKeys)
{
    install_recording_keyboard_handler();
    pc_test_advance_ns(line_start_ns_up(2 * LINES_PER_REFRESH + 414));
    recording.keys_on_next_poll = {0x01, 0x81};
    pc_bios_ticks();
    const std::vector<std::string> expected = {"picture", "picture", "picture", "poll",
                                               "key 01",  "key 81"};
    EXPECT_EQ(recording.events, expected);
}

TEST_F(Refresh, KeysHandedOverWaitForTheNextPoll)
{
    install_recording_keyboard_handler();
    pc_host_key(0x1C);
    EXPECT_TRUE(recording.events.empty());
    pc_port_in(INPUT_STATUS);
    ASSERT_FALSE(recording.events.empty());
    EXPECT_EQ(recording.events.back(), "key 1C");
}

}  // namespace
