// png_file.cpp - the PNG encoder over libpng.
#include "host/captures/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// Indexed pictures compress best unfiltered, and a fast level keeps a run of thousands of
// frames quick.
constexpr int COMPRESSION_LEVEL = 3;
constexpr int MAX_ERROR_TEXT = 200;
constexpr std::size_t PALETTE_RESERVE_BYTES = 4096;  // headers and palette beside the pixels

struct EncodeState {
    std::vector<std::uint8_t>* png;
    char error_text[MAX_ERROR_TEXT];
};

static void append_bytes(png_structp writer, png_bytep data, png_size_t length)
{
    EncodeState* state = static_cast<EncodeState*>(png_get_io_ptr(writer));
    state->png->insert(state->png->end(), data, data + length);
}

static void no_flush(png_structp) {}

static void on_error(png_structp writer, png_const_charp message)
{
    EncodeState* state = static_cast<EncodeState*>(png_get_error_ptr(writer));
    std::strncpy(state->error_text, message, MAX_ERROR_TEXT - 1);
    state->error_text[MAX_ERROR_TEXT - 1] = '\0';
    png_longjmp(writer, 1);
}

static void on_warning(png_structp, png_const_charp) {}

// Between setjmp and a longjmp out of libpng only plain data lives on this frame. Without a
// palette the pixels are packed RGB.
static bool encode(int width, int height, const std::uint8_t* pixels,
                   const std::uint8_t* palette_rgb, int palette_entries, EncodeState* state)
{
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning);
    if (writer == nullptr) {
        std::strcpy(state->error_text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr || setjmp(png_jmpbuf(writer))) {
        if (info == nullptr) std::strcpy(state->error_text, "out of memory");
        png_destroy_write_struct(&writer, info != nullptr ? &info : nullptr);
        return false;
    }
    png_set_write_fn(writer, state, append_bytes, no_flush);
    png_set_compression_level(writer, COMPRESSION_LEVEL);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const bool indexed = palette_rgb != nullptr;
    // RGB rows repeat the row above wherever the picture was scaled up: Up filters them to
    // nothing.
    if (!indexed) png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP | PNG_FILTER_SUB);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_color palette[PNG_MAX_PALETTE_LENGTH];
    if (indexed) {
        for (int i = 0; i < palette_entries; ++i) {
            palette[i].red = palette_rgb[i * 3];
            palette[i].green = palette_rgb[i * 3 + 1];
            palette[i].blue = palette_rgb[i * 3 + 2];
        }
        png_set_PLTE(writer, info, palette, palette_entries);
    }
    png_write_info(writer, info);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    for (int y = 0; y < height; ++y) {
        png_write_row(writer, pixels + static_cast<std::size_t>(y) * row_bytes);
    }
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

bool host_encode_indexed_png(int width, int height, const std::uint8_t* indices,
                             const std::uint8_t* palette_rgb, int palette_entries,
                             std::vector<std::uint8_t>* png, std::string* error)
{
    png->clear();
    if (palette_entries < 1 || palette_entries > PNG_MAX_PALETTE_LENGTH) {
        *error = "a palette holds 1 to 256 colours";
        return false;
    }
    png->reserve(static_cast<std::size_t>(width) * height + PALETTE_RESERVE_BYTES);
    EncodeState state{png, {}};
    if (encode(width, height, indices, palette_rgb, palette_entries, &state)) return true;
    png->clear();
    *error = state.error_text;
    return false;
}

bool host_encode_rgb_png(int width, int height, const std::uint8_t* rgb,
                         std::vector<std::uint8_t>* png, std::string* error)
{
    png->clear();
    EncodeState state{png, {}};
    if (encode(width, height, rgb, nullptr, 0, &state)) return true;
    png->clear();
    *error = state.error_text;
    return false;
}
