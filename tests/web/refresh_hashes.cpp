// refresh_hashes.cpp - runs the show natively in virtual time, as the headless host does,
// and writes each refresh's fingerprint, for the browser tests to compare the page with.
//   refresh_hashes LIST [NUMBER RGB]   run in the folder holding the data files
// LIST gets "number graphics|text hash" a line; RGB, when given, the red, green and blue
// bytes of refresh NUMBER at its own size (320 x 200, or 720 x 400 for the text screen).
#include "host/picture.h"
#include "host/refresh_hash.h"
#include "kit/kit_xmp.h"
#include "main/demo.h"
#include "pc/host.h"
#include "pc/pc.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

static std::FILE* list = nullptr;
static long long rgb_number = -1;
static const char* rgb_path = nullptr;

static void write_rgb(const RefreshPicture& picture)
{
    int width = 0, height = 0;
    host_refresh_size(picture, &width, &height);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
    host_refresh_to_argb(picture, argb.data());
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t pixel : argb) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    std::FILE* file = std::fopen(rgb_path, "wb");
    if (file == nullptr || std::fwrite(rgb.data(), 1, rgb.size(), file) != rgb.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "refresh_hashes: cannot write %s\n", rgb_path);
        std::_Exit(1);
    }
}

static void note_refresh(const RefreshPicture& picture)
{
    std::fprintf(list, "%" PRIu64 " %s %016" PRIx64 "\n", picture.number,
                 picture.graphics ? "graphics" : "text", host_refresh_hash(picture));
    if (static_cast<long long>(picture.number) == rgb_number) write_rgb(picture);
}

static void finish(int)
{
    if (std::fclose(list) != 0) std::fprintf(stderr, "refresh_hashes: cannot write the list\n");
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: refresh_hashes LIST [NUMBER RGB]\n");
        return 2;
    }
    list = std::fopen(argv[1], "w");
    if (list == nullptr) {
        std::fprintf(stderr, "refresh_hashes: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 4) {
        rgb_number = std::atoll(argv[2]);
        rgb_path = argv[3];
    }
    Host host{};
    host.real_time = false;
    host.show_refresh = note_refresh;
    host.power_off = finish;
    pc_power_on(host, &XMP_SOUND_KIT);
    demo_main();
    pc_exit(0);
}
