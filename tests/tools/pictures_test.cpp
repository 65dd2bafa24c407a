// pictures_test.cpp - the PCX writer and the two pictures it writes.
#include "pictures/pictures.h"

#include "common/test_files.h"
#include "common/test_program.h"
#include "pictures/painters.h"
#include "pictures/pcx_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int word_at(const Bytes& bytes, int offset) { return bytes[offset] | (bytes[offset + 1] << 8); }

// A fresh folder per test, removed afterwards.
class PicturesTest : public testing::Test {
protected:
    ScratchFolder scratch;
    const fs::path folder = scratch.path;
};

Bytes test_palette()
{
    Bytes palette(PCX_PALETTE_BYTES);
    for (int i = 0; i < PCX_PALETTE_BYTES; ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
    return palette;
}

// What one row encodes to, worked out by hand from the PCX rules.
struct RowCase {
    const char* name;
    Bytes row;
    Bytes expected;
};

Bytes repeat(std::uint8_t value, int count) { return Bytes(count, value); }

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const RowCase ROW_CASES[] = {
    {"a run of 63 takes one count byte", join(repeat(5, 63), {9}), {0xFF, 5, 9}},
    {"a run of 64 is a full run and a lone byte", repeat(5, 64), {0xFF, 5, 5}},
    {"a run of 130 is split at 63", repeat(5, 130), {0xFF, 5, 0xFF, 5, 0xC4, 5}},
    {"values from C0h up are runs of one", {0xC0, 0xFF, 0xBF, 1},
     {0xC1, 0xC0, 0xC1, 0xFF, 0xBF, 1}},
    {"a pair is a run", {0xF0, 0xF0, 7, 7}, {0xC2, 0xF0, 0xC2, 7}},
    {"an odd row is padded with index 0", {1, 2, 3}, {1, 2, 3, 0}},
    {"padding joins a run of zeros", {4, 0, 0}, {4, 0xC3, 0}},
};

TEST(PcxWriter, EncodesEachRowByTheRules)
{
    const Bytes palette = test_palette();
    for (const RowCase& c : ROW_CASES) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(c.row.size());
        const Bytes file = pcx_encode(c.row.data(), width, 1, palette.data());
        const Bytes data(file.begin() + PCX_HEADER_BYTES, file.end() - PCX_PALETTE_BYTES - 1);
        EXPECT_EQ(data, c.expected);
    }
}

// Reads the encoded rows back, failing if a run would carry into the next row.
Bytes decode_rows(const Bytes& file, int bytes_per_line, int height)
{
    Bytes pixels;
    std::size_t at = PCX_HEADER_BYTES;
    for (int y = 0; y < height; ++y) {
        int stored = 0;
        while (stored < bytes_per_line) {
            int count = 1;
            std::uint8_t value = file.at(at++);
            if (value >= 0xC0) {
                count = value & 0x3F;
                value = file.at(at++);
            }
            EXPECT_LE(stored + count, bytes_per_line) << "a run crosses into row " << y + 1;
            for (int i = 0; i < count; ++i) pixels.push_back(value);
            stored += count;
        }
    }
    EXPECT_EQ(at, file.size() - PCX_PALETTE_BYTES - 1) << "bytes left over after the rows";
    return pixels;
}

TEST(PcxWriter, WritesAStandardHeaderRowsMarkerAndPalette)
{
    // Every row the same colour, so that an encoder not stopping at row ends would show.
    constexpr int WIDTH = 6, HEIGHT = 3;
    const Bytes pixels(WIDTH * HEIGHT, 0xD5);
    const Bytes palette = test_palette();
    const Bytes file = pcx_encode(pixels.data(), WIDTH, HEIGHT, palette.data());

    struct Field { const char* name; int offset; int expected; bool word; };
    const Field FIELDS[] = {
        {"manufacturer", 0, 0x0A, false}, {"version", 1, 5, false},
        {"run-length encoded", 2, 1, false}, {"bits per pixel", 3, 8, false},
        {"x min", 4, 0, true}, {"y min", 6, 0, true},
        {"x max", 8, WIDTH - 1, true}, {"y max", 10, HEIGHT - 1, true},
        {"planes", 65, 1, false}, {"bytes per line", 66, WIDTH, true},
        {"colour palette", 68, 1, true},
    };
    for (const Field& f : FIELDS) {
        EXPECT_EQ(f.word ? word_at(file, f.offset) : file[f.offset], f.expected) << f.name;
    }

    ASSERT_GT(file.size(), static_cast<std::size_t>(PCX_HEADER_BYTES + 769));
    EXPECT_EQ(file[file.size() - 769], 0x0C);
    EXPECT_EQ(Bytes(file.end() - PCX_PALETTE_BYTES, file.end()), palette);
    EXPECT_EQ(decode_rows(file, WIDTH, HEIGHT), pixels);

    // Lines hold an even number of bytes: an odd width is padded.
    const Bytes odd = pcx_encode(pixels.data(), 5, 1, palette.data());
    EXPECT_EQ(word_at(odd, 66), 6);
}

// The pixels as ImageMagick reads them, three bytes each, and their size; empty if it fails.
Bytes imagemagick_rgb(const fs::path& file, std::string& size)
{
    size = program_output("convert", {file.string(), "-format", "%w x %h", "info:"});
    const std::string rgb = program_output("convert", {file.string(), "-depth", "8", "rgb:-"});
    return Bytes(rgb.begin(), rgb.end());
}

// fingerprint: FNV-1a of the whole file, pasted from a run. It only proves that nothing
// changed, which is the point: a compiler or machine that paints a single pixel differently
// shows here. A deliberate change to a painting updates it.
struct PictureCase {
    const char* file;
    void (*paint)(IndexedPicture&);
    std::uint64_t fingerprint;
};
constexpr PictureCase PICTURE_CASES[] = {
    {TITLE_PICTURE_NAME, paint_title_picture, 0x1a0c9e610941e918u},
    {CLOSING_PICTURE_NAME, paint_closing_picture, 0x1c60fd5ec14c9aabu},
};

TEST_F(PicturesTest, ImageMagickReadsThePaintersPixelsAndPalette)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    ASSERT_TRUE(write_pictures(folder));
    std::unique_ptr<IndexedPicture> picture = std::make_unique<IndexedPicture>();
    for (const PictureCase& c : PICTURE_CASES) {
        SCOPED_TRACE(c.file);
        c.paint(*picture);
        std::string size;
        const Bytes rgb = imagemagick_rgb(folder / c.file, size);
        EXPECT_EQ(size, "320 x 200");
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(PICTURE_PIXELS * 3));
        int wrong = 0;
        for (int p = 0; p < PICTURE_PIXELS && wrong < 5; ++p) {
            const std::uint8_t* expected = &picture->palette[picture->pixels[p] * 3];
            if (rgb[p * 3] != expected[0] || rgb[p * 3 + 1] != expected[1] ||
                rgb[p * 3 + 2] != expected[2]) {
                ADD_FAILURE() << "pixel " << p % PICTURE_WIDTH << ", " << p / PICTURE_WIDTH;
                ++wrong;
            }
        }
        // The palette is the file's own, at its end.
        const Bytes file = read_bytes(folder / c.file);
        ASSERT_GT(file.size(), static_cast<std::size_t>(PCX_PALETTE_BYTES));
        EXPECT_EQ(Bytes(file.end() - PCX_PALETTE_BYTES, file.end()),
                  Bytes(picture->palette, picture->palette + PALETTE_BYTES));
    }
}

TEST_F(PicturesTest, EveryRunWritesTheSameBytesOnAnyMachine)
{
    const fs::path again = folder / "again";
    fs::create_directories(again);
    ASSERT_TRUE(write_pictures(folder));
    ASSERT_TRUE(write_pictures(again));
    for (const PictureCase& c : PICTURE_CASES) {
        SCOPED_TRACE(c.file);
        const Bytes first = read_bytes(folder / c.file);
        EXPECT_GT(first.size(), static_cast<std::size_t>(PCX_HEADER_BYTES + 769));
        EXPECT_TRUE(first == read_bytes(again / c.file));
        EXPECT_EQ(fnv1a(first), c.fingerprint) << std::hex << "0x" << fnv1a(first);
    }
}

// The palette is 6-bit DAC levels widened to 8 bits, so that the intro's shift right by 2
// gives back exactly the level.
TEST(Pictures, PaletteBytesAreWidenedDacLevels)
{
    std::unique_ptr<IndexedPicture> picture = std::make_unique<IndexedPicture>();
    for (const PictureCase& c : PICTURE_CASES) {
        SCOPED_TRACE(c.file);
        c.paint(*picture);
        for (int i = 0; i < PALETTE_BYTES; ++i) {
            const int level = picture->palette[i] >> 2;
            ASSERT_EQ(picture->palette[i], (level << 2) | (level >> 4)) << "byte " << i;
        }
    }
}

// Before the closing picture comes in, and along the top row while it does, the screen
// shows palette entry 0: the top of the picture must be that colour too.
TEST(Pictures, ClosingPictureTopRowsAreEntryZero)
{
    std::unique_ptr<IndexedPicture> picture = std::make_unique<IndexedPicture>();
    paint_closing_picture(*picture);
    for (int p = 0; p < 4 * PICTURE_WIDTH; ++p) {
        ASSERT_EQ(picture->pixels[p], 0) << "pixel " << p % PICTURE_WIDTH << ", "
                                         << p / PICTURE_WIDTH;
    }
}

// The title's four bottom rows stay on screen under the fire palette for most of the show:
// each row is one colour, and none is the fire palette's black.
TEST(Pictures, TitleBottomRowsAreEvenBands)
{
    std::unique_ptr<IndexedPicture> picture = std::make_unique<IndexedPicture>();
    paint_title_picture(*picture);
    for (int y = PICTURE_HEIGHT - 4; y < PICTURE_HEIGHT; ++y) {
        const std::uint8_t* row = &picture->pixels[y * PICTURE_WIDTH];
        EXPECT_NE(row[0], 0) << "row " << y;
        for (int x = 1; x < PICTURE_WIDTH; ++x) {
            ASSERT_EQ(row[x], row[0]) << "row " << y << ", column " << x;
        }
    }
}

TEST_F(PicturesTest, FailureIsReportedAndLeavesWhatWasThere)
{
    // A folder in the way of the title picture: the write fails, the folder and its
    // content stay, and no temporary file is left behind.
    const fs::path blocker = folder / TITLE_PICTURE_NAME;
    fs::create_directories(blocker);
    std::ofstream(blocker / "keep.txt") << "mine";

    testing::internal::CaptureStderr();
    const bool written = write_pictures(folder);
    const std::string message = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(written);
    EXPECT_NE(message.find("cannot replace"), std::string::npos) << message;
    EXPECT_NE(message.find(TITLE_PICTURE_NAME), std::string::npos) << message;
    EXPECT_EQ(read_bytes(blocker / "keep.txt"), Bytes({'m', 'i', 'n', 'e'}));
    int entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), TITLE_PICTURE_NAME);
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_pictures(folder / "missing"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

}  // namespace
