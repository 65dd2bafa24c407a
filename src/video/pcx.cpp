// pcx.cpp - run-length decoding of 320 x 200 PCX pictures, byte by byte through a stream.
#include "video/pcx.h"

#include "pc/pc.h"
#include "video/offscreen.h"
#include "video/vga.h"

#include <cstdint>
#include <cstring>

constexpr std::uint32_t PICTURE_BYTES = 64000;
// The decoder stores one item past the picture (a standard file's palette marker), so the
// block has one spare byte.
constexpr std::uint32_t BLOCK_BYTES = PICTURE_BYTES + 1;
constexpr std::uint8_t RUN_MARK = 0xC0;  // the two top bits: a run of the low six bits' length
constexpr std::int32_t PALETTE_BYTES = 768;

void pcx_init(PcxPicture& picture)
{
    picture.pixels = static_cast<std::uint8_t*>(pc_far_alloc(BLOCK_BYTES));
    if (picture.pixels == nullptr) pc_print("\ncouldn't allocate screen buffer");
}

// Stores bytes while the count is at most 64000, so a file whose pixels end exactly on the
// picture's last byte lets one more item in. A run is not held to what is left of the block:
// its excess is counted but dropped.
static void decode_pixels(PcStream* stream, std::uint8_t* pixels)
{
    std::uint32_t count = 0;
    while (count <= PICTURE_BYTES) {
        const std::uint8_t item = pc_stream_read_byte(stream);
        if ((item & RUN_MARK) == RUN_MARK) {
            const std::uint8_t length = item - RUN_MARK;
            const std::uint8_t value = pc_stream_read_byte(stream);
            if (count < BLOCK_BYTES) {
                const std::uint32_t room = BLOCK_BYTES - count;
                std::memset(pixels + count, value, length < room ? length : room);
            }
            count += length;
        } else {
            pixels[count++] = item;
        }
    }
}

void pcx_load(const char* file_name, PcxPicture& picture, std::uint16_t apply_palette)
{
    if (picture.pixels == nullptr) return;
    PcStream* stream = pc_stream_open(file_name);
    if (stream == nullptr) return;

    for (std::uint8_t& byte : picture.header) byte = pc_stream_read_byte(stream);
    decode_pixels(stream, picture.pixels);

    // The palette is found by its place at the end, not by the marker before it. On a file
    // shorter than the palette the seek fails and the palette is read from where we stand.
    pc_stream_seek(stream, -PALETTE_BYTES, PC_SEEK_END);
    for (RgbColor& color : picture.palette) {
        color.red = pc_stream_read_byte(stream) >> 2;
        color.green = pc_stream_read_byte(stream) >> 2;
        color.blue = pc_stream_read_byte(stream) >> 2;
    }
    pc_stream_close(stream);

    if (apply_palette != 0) {
        for (std::uint16_t index = 0; index < 256; ++index) {
            set_dac_entry(index, picture.palette[index]);
        }
    }
}

void pcx_free(PcxPicture& picture)
{
    pc_far_free(picture.pixels);
    picture.pixels = nullptr;
}

void show_picture(const char* file_name, std::uint16_t apply_palette, std::uint16_t target)
{
    PcxPicture picture;
    pcx_init(picture);
    // pcx_init has said why; the show goes on without this picture.
    if (picture.pixels == nullptr) return;

    // A file that was there at start-up may have gone since, and pcx_load leaves the block as
    // the heap gave it: such a picture shows as colour 0, never as old heap contents.
    std::memset(picture.pixels, 0, BLOCK_BYTES);
    // The palette reaches the DAC while the old picture is still on the screen.
    pcx_load(file_name, picture, apply_palette);
    if (target == PICTURE_TO_SCREEN) {
        std::memcpy(double_buffer.pixels, picture.pixels, PICTURE_BYTES);
        wait_for_retrace();
        offscreen_present(double_buffer);
    } else if (target == PICTURE_TO_SCRATCH) {
        std::memcpy(scratch_buffer.pixels, picture.pixels, PICTURE_BYTES);
    }
    pcx_free(picture);
}
