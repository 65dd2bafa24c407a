// assets.cpp - writes every data file the intro opens into one folder.
#include "gdm/tune.h"
#include "pictures/pictures.h"
#include "sound/sound_setup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrel-assets FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tavrel-assets: cannot create %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    const bool written = write_pictures(folder) && write_tune(folder) && write_sound_setup(folder);
    return written ? 0 : 1;
}
