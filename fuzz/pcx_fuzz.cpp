// pcx_fuzz.cpp - any file as a picture, through show_picture to the screen, palette applied.
// (The scratch buffer's way differs only in the copy at the end.)
#include "fuzz/fuzz_folder.h"
#include "pc/pc_test.h"
#include "video/offscreen.h"
#include "video/pcx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_enter_folder();
    return 0;
}

// Each input on a fresh machine with the program's buffers freshly made, as at a start of the
// program: nothing one picture leaves (the DAC, the heap, the record of port writes) reaches
// the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_write_file("fuzz.pcx", data, size);
    pc_test_reset();
    if (offscreen_create(double_buffer, 200) != 1 || offscreen_create(scratch_buffer, 200) != 1) {
        std::abort();
    }
    show_picture("fuzz.pcx", 1, PICTURE_TO_SCREEN);
    offscreen_free(scratch_buffer);
    offscreen_free(double_buffer);
    return 0;
}
