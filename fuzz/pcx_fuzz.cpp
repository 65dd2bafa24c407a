// pcx_fuzz.cpp - any file as a picture, through show_picture to the screen, palette applied.
// (The scratch buffer's way differs only in the copy at the end.)
#include "fuzz/fuzz_folder.h"
#include "pc/pc_test.h"
#include "video/offscreen.h"
#include "video/pcx.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_enter_folder();
    pc_test_reset();
    if (offscreen_create(double_buffer, 200) != 1 || offscreen_create(scratch_buffer, 200) != 1) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_write_file("fuzz.pcx", data, size);
    show_picture("fuzz.pcx", 1, PICTURE_TO_SCREEN);
    return 0;
}
