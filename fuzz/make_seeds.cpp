// make_seeds.cpp - the harnesses' first inputs, from the project's own data files and test
// fixtures: make_seeds DATA_FOLDER SEED_FOLDER writes SEED_FOLDER/<harness>/...
#include "kit/kit_driver_file.h"
#include "music/tiny_gdm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Cleared by any failed read or write; main still goes on, so every seed that can be made is made,
// and only the exit status shows the failure.
static bool ok = true;

// Makes SEED_FOLDER/<harness> on the way, so no folder has to exist beforehand; a failure is
// reported on stderr and clears ok instead of stopping.
static void write(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        ok = false;
    }
}

static void write_text(const fs::path& path, const std::string& text)
{
    write(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened is reported and clears ok, and the failed stream then yields no
// bytes, so the seed written from it is empty.
static Bytes read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_seeds: cannot read %s\n", path.c_str());
        ok = false;
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The music harness's input: one byte giving MSE.CFG's length, MSE.CFG, then the driver file
// that the configuration names.
static Bytes music_input(const Bytes& config, const Bytes& driver)
{
    // Example: a 10-byte configuration and a driver of DRIVER_HEADER_BYTES give 1 + 10 +
    // DRIVER_HEADER_BYTES bytes, with the driver starting at offset 11; the length byte only holds
    // sizes up to 255.
    Bytes input(1 + config.size() + driver.size());
    input[0] = static_cast<std::uint8_t>(config.size());
    std::copy(config.begin(), config.end(), input.begin() + 1);
    std::copy(driver.begin(), driver.end(), input.begin() + 1 + config.size());
    return input;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds DATA_FOLDER SEED_FOLDER\n");
        return 2;
    }
    const fs::path data = argv[1];
    const fs::path seeds = argv[2];

    const Bytes title = read(data / "tavrel01.pcx");
    write(seeds / "pcx" / "title.pcx", title);
    write(seeds / "pcx" / "closing.pcx", read(data / "D3_200.pcx"));
    // The first third of the title picture, a file cut short in the middle of its data; an empty
    // title gives an empty seed.
    write(seeds / "pcx" / "title-cut.pcx", Bytes(title.begin(), title.begin() + title.size() / 3));

    write(seeds / "kit" / "lumacor.gdm", read(data / "lumacor.gdm"));
    write(seeds / "kit" / "tiny.gdm", tiny_gdm("Tiny Tune", 4));
    write(seeds / "kit" / "tiny-short-pattern.gdm", tiny_gdm("", 1, 1, 16));
    write(seeds / "kit" / "tiny-silent.gdm", tiny_gdm("Quiet", 0));

    // Device 0 through KIT_DEVICE_COUNT inclusive: 0 keeps ten zero bytes and no driver file, and
    // each other device reads its usual settings from KIT_DEVICES[device - 1].
    for (int device = 0; device <= KIT_DEVICE_COUNT; ++device) {
        Bytes config(10, 0);
        Bytes driver;
        if (device > 0) {
            const KitDevice& usual = KIT_DEVICES[device - 1];
            // The device number as two bytes, low first, then the port low byte and high byte, the
            // IRQ, a zero, the DMA channel and three zeros.
            config = {static_cast<std::uint8_t>(device), 0,
                      static_cast<std::uint8_t>(usual.port & 0xFF),
                      static_cast<std::uint8_t>(usual.port >> 8), usual.irq_level, 0,
                      usual.dma_channel, 0, 0, 0};
            std::uint8_t header[DRIVER_HEADER_BYTES];
            driver_header_encode(device, header);
            driver.assign(header, header + DRIVER_HEADER_BYTES);
        }
        write(seeds / "music" / ("device-" + std::to_string(device)), music_input(config, driver));
    }
    // A configuration shorter than the usual ten bytes, naming device 5, with no driver file after
    // it.
    write(seeds / "music" / "config-cut", music_input(Bytes{5, 0, 0x20}, Bytes()));

    write_text(seeds / "keys" / "one", "esc@12.5");
    write_text(seeds / "keys" / "several", "ESC@0.5-1,space@2,Left@3.25-3.5,enter@0");
    // A negative time and a time that is not a number, so the parser's refusals are reached.
    write_text(seeds / "keys" / "bad", "esc@-1,f1@x");

    // The one-character zero string that ends each argument; in the setup seeds a second one ends
    // the arguments and what follows is typed at the questions, so a seed that starts with it has
    // no arguments at all.
    const std::string nul(1, '\0');
    write_text(seeds / "setup" / "options",
               "--device" + nul + "sb16" + nul + "--port" + nul + "0x220" + nul + "--irq" + nul +
                   "5" + nul + "--dma" + nul + "1" + nul + nul);
    write_text(seeds / "setup" / "no-sound", "--device" + nul + "none" + nul + nul);
    write_text(seeds / "setup" / "asked", nul + "5\n220h\nauto\n1\n");
    write_text(seeds / "setup" / "asked-badly", nul + "9\npas\n1000\n\n\n");
    write_text(seeds / "setup" / "help", "--help" + nul + nul);

    // tavrel's own command lines: the arguments, each ended by a zero byte.
    const auto command_line = [&](const char* name, std::initializer_list<std::string> words) {
        std::string text;
        for (const std::string& word : words) text += word + nul;
        write_text(seeds / "command_line" / name, text);
    };
    command_line("wav", {"--wav", "out.wav", "--to", "3"});
    // show.wav and the frames folder are what the command-line harness creates at start-up, so
    // these seeds reach the checks on outputs that already exist.
    command_line("wav-over", {"--wav", "show.wav"});
    command_line("everything", {"--frames", "frames", "--wav", "show.wav", "--record",
                                "show.mkv", "--force", "--from", "2.5", "--to", "9",
                                "--record-size", "640x480", "--record-cfr", "--look", "vga",
                                "--keys", "esc@3"});
    command_line("one-file-twice", {"--wav", "./w.mkv", "--record", "w.mkv", "--force"});
    command_line("window", {"--fullscreen", "--vsync", "off", "--from", "21.344"});
    command_line("refused", {"show.mkv", "--headless", "--", "--wav", "x.wav"});
    return ok ? 0 : 1;
}
