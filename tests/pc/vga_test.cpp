// vga_test.cpp - the DAC and its ports, the BIOS modes and their palettes, unmodelled ports.
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint16_t PIXEL_MASK = 0x3C6;
constexpr std::uint16_t WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DATA = 0x3C9;

void expect_entry(int index, int red, int green, int blue)
{
    const std::uint8_t* entry = pc_test_dac() + index * 3;
    EXPECT_EQ(entry[0], red) << "entry " << index;
    EXPECT_EQ(entry[1], green) << "entry " << index;
    EXPECT_EQ(entry[2], blue) << "entry " << index;
}

TEST(Vga, DacTakesThreeWritesAnEntryAdvancesAndWrapsKeepingSixBits)
{
    pc_test_reset();
    pc_bios_set_video_mode(0x13);
    pc_port_out(WRITE_INDEX, 254);
    const std::uint8_t values[] = {1, 2, 3, 0x40 | 4, 0xFF, 0x80 | 63, 7, 8, 9, 10};
    for (std::uint8_t value : values) pc_port_out(DATA, value);
    expect_entry(254, 1, 2, 3);
    expect_entry(255, 4, 63, 63);
    expect_entry(0, 7, 8, 9);
    // A fresh index starts a fresh entry: the red already written to entry 1 is kept, and
    // the half-written entry is left as it stands.
    expect_entry(1, 10, 0, 42);
    pc_port_out(WRITE_INDEX, 1);
    pc_port_out(DATA, 20);
    pc_port_out(DATA, 21);
    pc_port_out(DATA, 22);
    expect_entry(1, 20, 21, 22);
}

TEST(Vga, PixelMaskIsKeptAsWritten)
{
    pc_test_reset();
    EXPECT_EQ(pc_test_pixel_mask(), 0xFF);
    pc_port_out(PIXEL_MASK, 0x3C);
    EXPECT_EQ(pc_test_pixel_mask(), 0x3C);
    pc_bios_set_video_mode(0x13);
    EXPECT_EQ(pc_test_pixel_mask(), 0xFF);
}

TEST(Vga, Mode13hClearsTheFrameAndLoadsTheDefaultPalette)
{
    pc_test_reset();
    EXPECT_EQ(pc_test_video_mode(), 0x03);
    std::uint8_t* frame = pc_video_memory();
    std::memset(frame, 0x5A, 64000);
    pc_bios_set_video_mode(0x13);
    EXPECT_EQ(pc_test_video_mode(), 0x13);
    EXPECT_EQ(pc_video_memory(), frame);
    for (int i = 0; i < 64000; ++i) {
        if (frame[i] != 0) FAIL() << "byte " << i << " not cleared";
    }

    // The EGA's sixteen, then the greys, worked out from the colour bits by hand.
    const std::uint8_t EGA[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    for (int i = 0; i < 16; ++i) expect_entry(i, EGA[i][0], EGA[i][1], EGA[i][2]);
    const int GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) expect_entry(16 + i, GREYS[i], GREYS[i], GREYS[i]);

    // The first ring in full, bright and saturated: blue, magenta, red, yellow, green, cyan.
    const std::uint8_t RING[24][3] = {
        {0, 0, 63},  {16, 0, 63}, {31, 0, 63}, {47, 0, 63}, {63, 0, 63}, {63, 0, 47},
        {63, 0, 31}, {63, 0, 16}, {63, 0, 0},  {63, 16, 0}, {63, 31, 0}, {63, 47, 0},
        {63, 63, 0}, {47, 63, 0}, {31, 63, 0}, {16, 63, 0}, {0, 63, 0},  {0, 63, 16},
        {0, 63, 31}, {0, 63, 47}, {0, 63, 63}, {0, 47, 63}, {0, 31, 63}, {0, 16, 63},
    };
    for (int i = 0; i < 24; ++i) expect_entry(32 + i, RING[i][0], RING[i][1], RING[i][2]);

    // Each later ring at its blue, red and yellow points and its last hue.
    struct RingPoint {
        int index;
        std::uint8_t rgb[3];
    };
    const RingPoint points[] = {
        {56, {31, 31, 63}},  {64, {63, 31, 31}},  {79, {31, 39, 63}},  {80, {45, 45, 63}},
        {92, {63, 63, 45}},  {103, {45, 49, 63}}, {104, {0, 0, 28}},   {112, {28, 0, 0}},
        {127, {0, 7, 28}},   {128, {14, 14, 28}}, {140, {28, 28, 14}}, {152, {20, 20, 28}},
        {175, {20, 22, 28}}, {176, {0, 0, 16}},   {184, {16, 0, 0}},   {199, {0, 4, 16}},
        {200, {8, 8, 16}},   {224, {11, 11, 16}}, {236, {16, 16, 11}}, {247, {11, 12, 16}},
    };
    for (const RingPoint& p : points) expect_entry(p.index, p.rgb[0], p.rgb[1], p.rgb[2]);
    for (int i = 248; i < 256; ++i) expect_entry(i, 0, 0, 0);
}

TEST(Vga, TextModeGivesAClearedScreenWithTheCursorTopLeft)
{
    pc_test_reset();
    pc_print("some text\n");
    pc_bios_set_video_mode(0x13);
    pc_bios_set_video_mode(0x03);
    EXPECT_EQ(pc_test_video_mode(), 0x03);
    const std::uint16_t* cells = pc_test_text_screen();
    for (int i = 0; i < 80 * 25; ++i) {
        if (cells[i] != (' ' | 0x07 << 8)) FAIL() << "cell " << i << " not blank";
    }
}

using VgaDeathTest = ::testing::Test;

TEST_F(VgaDeathTest, WhatIsNotModelledStopsTheMachineWithItsName)
{
    pc_test_reset();
    EXPECT_EXIT(pc_bios_set_video_mode(0x12), ::testing::ExitedWithCode(3),
                "^tavrel: machine: set_video_mode: mode 12h is not modelled\n$");
    EXPECT_EXIT(pc_port_out(0x3C7, 0), ::testing::ExitedWithCode(3),
                "tavrel: machine: port_out: port 3C7h is not modelled");
    EXPECT_EXIT(pc_port_in(DATA), ::testing::ExitedWithCode(3),
                "tavrel: machine: port_in: port 3C9h is not modelled");
    EXPECT_EXIT(pc_port_out(0x42, 0), ::testing::ExitedWithCode(3),
                "tavrel: machine: port_out: port 042h is not modelled");
}

}  // namespace
