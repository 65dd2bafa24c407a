// reveal_test.cpp - the closing picture brought up from the bottom, one step a refresh.
#include "effects/reveal.h"

#include "effects/effects_fixture.h"
#include "pc/pc_test.h"
#include "video/offscreen.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<std::vector<std::uint8_t>> shown;  // every graphics refresh, repeats dropped

void keep_refresh(const RefreshPicture& picture)
{
    if (!picture.graphics) return;
    std::vector<std::uint8_t> frame(picture.frame, picture.frame + PICTURE_BYTES);
    if (shown.empty() || shown.back() != frame) shown.push_back(frame);
}

// Every picture row different from every other, and from the black row 0.
std::uint8_t picture_pixel(int row, int x)
{
    return static_cast<std::uint8_t>(1 + (row * 7 + x * 3 + row * x) % 251);
}

// The screen after step n: row 0 black, row 1 picture row n, rows 2..n + 1 picture row
// n + 1, and the rows below it in place.
std::vector<std::uint8_t> after_step(int n)
{
    std::vector<std::uint8_t> screen(PICTURE_BYTES, 0);
    for (int row = 1; row < 200; ++row) {
        const int source = row == 1 ? n : row <= n + 1 ? n + 1 : row;
        for (int x = 0; x < WIDTH; ++x) screen[row * WIDTH + x] = picture_pixel(source, x);
    }
    return screen;
}

}  // namespace

class Reveal : public EffectsTest {
protected:
    const Host* test_host() override
    {
        static Host host{};
        host.show_refresh = keep_refresh;
        return &host;
    }
};

TEST_F(Reveal, ShowsEachOf198StepsFromTheBottomUp)
{
    // As the show leaves it: the double buffer black and on the screen, the picture in the
    // scratch buffer; both spare rows marked.
    std::memset(double_buffer.pixels, 0, PICTURE_BYTES);
    std::memset(double_buffer.pixels + PICTURE_BYTES, 0xEE, WIDTH);
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < WIDTH; ++x) {
            scratch_buffer.pixels[row * WIDTH + x] = picture_pixel(row, x);
        }
    }
    std::memset(scratch_buffer.pixels + PICTURE_BYTES, 0xDD, WIDTH);
    offscreen_present(double_buffer);
    wait_for_retrace();
    shown.assign(1, screen_copy());

    reveal_closing_picture();
    wait_for_retrace();  // let the last step's refresh out
    wait_for_retrace();

    ASSERT_EQ(shown.size(), 199u);  // the black screen, then one picture a step
    const int STEPS[] = {198, 197, 100, 2, 1};
    for (int n : STEPS) {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> expected = after_step(n);
        EXPECT_BYTES_EQ(expected.data(), shown[199 - n].data(), PICTURE_BYTES);
    }
    const std::vector<std::uint8_t> last = after_step(1);
    EXPECT_BYTES_EQ(last.data(), double_buffer.pixels, PICTURE_BYTES);
    for (int x = 0; x < WIDTH; ++x) {
        EXPECT_EQ(double_buffer.pixels[PICTURE_BYTES + x], 0xEE) << "spare row, column " << x;
    }
    shown.clear();
}
