// show_test.cpp - the whole show run headless by the built program: every picture it shows
// from the title to the end of the reveal, against the scenes rebuilt here from the data
// files, the generator and the plain references.
#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "effects/effects_fixture.h"
#include "effects/greetings.h"
#include "video/trig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 320 x 200 PCX picture's pixels: run-length encoded after a 128-byte header.
std::vector<std::uint8_t> read_pcx(const fs::path& path)
{
    const Bytes bytes = read_bytes(path);
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 128; i < bytes.size() && pixels.size() < PICTURE_BYTES; ++i) {
        if (bytes[i] >= 192 && i + 1 < bytes.size()) {
            pixels.insert(pixels.end(), bytes[i] - 192, bytes[i + 1]);
            ++i;
        } else {
            pixels.push_back(bytes[i]);
        }
    }
    pixels.resize(PICTURE_BYTES);
    return pixels;
}

// The refreshes the program wrote in graphics mode, read back by libpng as palette indices,
// with each run of equal pictures taken once: a held picture and the frame after it are told
// apart by content, not by refresh numbers. The text screen's refreshes before and after
// them are left out.
class ShownPictures {
public:
    explicit ShownPictures(const fs::path& folder)
        : folder_(folder), shown_(graphics_frames(folder)) {}

    bool next(std::vector<std::uint8_t>& picture)
    {
        while (read_ < shown_.count) {
            const ReadPng png = read_png(frame_path(folder_, shown_.first + read_++));
            if (!png.ok || png.bit_depth != 8 || png.pixels.size() != PICTURE_BYTES) {
                ADD_FAILURE() << "refresh " << shown_.first + read_ - 1
                              << " is not a 320 x 200 picture of palette indices";
                return false;
            }
            if (png.pixels != last_) {
                last_ = png.pixels;
                picture = png.pixels;
                return true;
            }
        }
        return false;
    }

private:
    fs::path folder_;
    GraphicsFrames shown_;
    int read_ = 0;
    std::vector<std::uint8_t> last_;
};

// The show as the test rebuilds it: the double buffer, the screen, and the program's pictures
// taken one by one as the rebuilt show reaches them.
class ShowModel {
public:
    explicit ShowModel(ShownPictures& shown) : shown_(shown) {}

    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(BLOCK_BYTES, 0);
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(PICTURE_BYTES, 0);
    RandomMirror random{1};  // the program's generator starts from 1
    bool failed = false;

    // Compares the model's screen with the program's next distinct picture. A screen equal to
    // the one before it cannot be told apart among the program's pictures and is passed over.
    void expect_shown(const std::string& what)
    {
        if (failed || screen == last_expected_) return;
        last_expected_ = screen;
        std::vector<std::uint8_t> picture;
        if (!shown_.next(picture)) {
            ADD_FAILURE() << "the program showed nothing more before " << what;
            failed = true;
            return;
        }
        const int where = first_difference(screen.data(), picture.data(), PICTURE_BYTES);
        if (where >= 0) {
            ADD_FAILURE() << what << ": first wrong pixel at row " << where / WIDTH
                          << ", column " << where % WIDTH << ": expected "
                          << int(screen[where]) << ", got " << int(picture[where]);
            failed = true;
        }
    }
    void fire_frame(const std::string& what)
    {
        plain_fire_step(block.data(), random);
        std::memcpy(screen.data(), block.data(), SHOWN_BYTES);
        expect_shown(what);
    }
    void fire_stretch(int frames, const std::string& what)
    {
        plain_clear_margins(block.data());
        for (int frame = 1; frame <= frames; ++frame) {
            fire_frame(what + ", fire frame " + std::to_string(frame));
        }
    }
    void greeting_page(int page)
    {
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 32; ++c) {
                if (GREETING_GLYPHS[page * 160 + r * 32 + c] != '0') continue;
                plain_sprite(block.data(), c * 10, 100 + r * 10, BLOB_SPRITE, 10);
            }
        }
    }

private:
    ShownPictures& shown_;
    std::vector<std::uint8_t> last_expected_;
};

}  // namespace

TEST(Show, EveryPictureFromTitleToRevealIsTheScenesAsRebuilt)
{
    const ShowFolder folder;
    const fs::path frames = folder.path / "frames";
    const ProgramRun run = run_tavrel(folder.path, {"--headless", "--frames", "frames"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(frame_path(frames, 0))) << "no frames written";

    ShownPictures shown(frames);
    ShowModel show(shown);

    // Black from the mode switch until the title picture, which the fire then melts.
    const std::vector<std::uint8_t> title = read_pcx(folder.path / "tavrel01.pcx");
    std::vector<std::uint8_t> picture;
    bool title_shown = false;
    while (!title_shown && shown.next(picture)) title_shown = picture == title;
    ASSERT_TRUE(title_shown) << "the title picture never showed";
    std::memcpy(show.block.data(), title.data(), PICTURE_BYTES);
    show.screen = title;
    show.fire_stretch(57, "opening fire");

    for (int frame = 1; frame <= 320 && !show.failed; ++frame) {
        plain_figure(show.block.data(), square_corners(frame));
        show.fire_frame("spinning square, frame " + std::to_string(frame));
    }
    show.fire_stretch(30, "fire after the square");

    build_trig_tables();
    for (int frame = 1; frame <= 320 && !show.failed; ++frame) {
        plain_ring(show.block.data(), frame);
        plain_clear_margins(show.block.data());
        show.fire_frame("ball spiral, frame " + std::to_string(frame));
    }
    show.fire_stretch(30, "fire after the spiral");

    constexpr int FIRE_AFTER_PAGE[GREETING_PAGE_COUNT] = {30, 10, 20, 20, 20, 19};
    for (int page = 0; page < GREETING_PAGE_COUNT; ++page) {
        show.greeting_page(page);
        show.fire_stretch(FIRE_AFTER_PAGE[page], "greeting page " + std::to_string(page));
    }
    // The last fire frame goes to the screen at the start of a retrace and the blank buffer
    // follows it there at once, before the refresh has drawn a line: it is never seen.
    plain_fire_step(show.block.data(), show.random);

    // The blank screen, then the closing picture from the bottom up, its row 0 never shown.
    std::fill(show.screen.begin(), show.screen.end(), 0);
    show.expect_shown("the blank screen");
    const std::vector<std::uint8_t> closing = read_pcx(folder.path / "D3_200.pcx");
    for (int n = 198; n >= 1; --n) {
        for (int row = 1; row < 200; ++row) {
            const int source = row == 1 ? n : row <= n + 1 ? n + 1 : row;
            std::memcpy(&show.screen[row * WIDTH], &closing[source * WIDTH], WIDTH);
        }
        show.expect_shown("reveal step " + std::to_string(n));
    }
    EXPECT_FALSE(shown.next(picture)) << "a picture after the reveal";
}
