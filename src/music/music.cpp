// music.cpp - the sound configuration, the kit's driver and module, and the start-up report.
#include "music/music.h"

#include "pc/pc.h"

#include <cstdint>
#include <iterator>

constexpr const char* CONFIG_FILE = "MSE.CFG";
constexpr std::uint32_t CONFIG_BYTES = 10;
constexpr std::uint32_t DRIVER_OFFSET = 0;
constexpr std::uint8_t MIXING_RATE_KHZ = 45;
constexpr std::uint16_t MIXING_BUFFER_BYTES = 4096;
constexpr std::uint32_t MODULE_OFFSET = 0;
constexpr int MAP_CHANNELS = 32;

constexpr const char* KIT_NOTICE = "Tavrel Sound Kit (c) 2026 Tavrel Industries. Free to share.\n";
constexpr const char* COMPOSER = "Quillion";

// Indexed by the kit's code; an empty entry falls back to the numbered line.
constexpr const char* DRIVER_MESSAGES[] = {
    "",
    "Base I/O address autodetection failure\n",
    "IRQ level autodetection failure\n",
    "DMA channel autodetection failure\n",
    "DMA channel not supported\n",
    "",  // 5 never had a line of its own
    "Sound device does not respond\n",
    "Memory control blocks destroyed\n",
    "Insufficient memory for mixing buffers\n",
    "Insufficient memory for MSE file\n",
    "MSE has invalid identification string (corrupt/non-existant)\n",
    "MSE disk read failure\n",
    "MVSOUND.SYS not loaded (required for PAS use)\n",
};

constexpr const char* MODULE_MESSAGES[] = {
    "",
    "Module is corrupt\n",
    "Could not autodetect module type\n",
    "Bad format ID\n",
    "Out of memory\n",
    "Cannot unpack samples\n",
    "AdLib samples not supported\n",
};

bool music_enabled = true;

static SoundConfig sound_config;
static ModuleHeader module_header;

static void print_driver_error(std::uint16_t code)
{
    if (code < std::size(DRIVER_MESSAGES) && DRIVER_MESSAGES[code][0] != '\0') {
        pc_print("%s", DRIVER_MESSAGES[code]);
    } else {
        pc_print("Unknown error on MSE startup %u\n", code);
    }
}

static void print_module_error(std::uint16_t code)
{
    if (code < std::size(MODULE_MESSAGES)) {
        pc_print("%s", MODULE_MESSAGES[code]);
    } else {
        pc_print("Unknown load error: %u\n", code);
    }
}

static std::uint16_t word_at(const std::uint8_t* bytes, int offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Reads MSE.CFG into sound_config; ends the program when there is none. False, with a line
// printed, when the file is too short to be a configuration.
static bool read_sound_config()
{
    const int handle = pc_file_open(CONFIG_FILE);
    if (handle < 0) {
        pc_print("Please run SETUP.EXE to setup the sound\n");
        pc_print("Typical settings:\n");
        pc_print("Sound Blaster 16:    Port 220, Interrupt 5,  DMA 1\n");
        pc_print("Sound Blaster AWE64: Port 220, Interrupt 10, DMA 1\n");
        pc_print("Try both settings and different interrupts if you're not sure\n");
        pc_exit(1);
    }
    std::uint8_t bytes[CONFIG_BYTES];
    const std::int32_t got = pc_file_read(handle, bytes, CONFIG_BYTES);
    pc_file_close(handle);
    if (got != static_cast<std::int32_t>(CONFIG_BYTES)) {
        pc_print("MSE.CFG is damaged (%d of %u bytes read): no music this time\n",
                 got < 0 ? 0 : static_cast<int>(got), CONFIG_BYTES);
        return false;
    }
    sound_config.device = word_at(bytes, 0);
    sound_config.base_port = word_at(bytes, 2);
    sound_config.irq_level = word_at(bytes, 4);
    sound_config.dma_channel = word_at(bytes, 6);
    sound_config.reserved = word_at(bytes, 8);
    return true;
}

// Only the low bytes of the IRQ and DMA words travel to the kit and back.
static std::uint16_t load_driver()
{
    std::uint8_t irq_level = static_cast<std::uint8_t>(sound_config.irq_level & 0xFF);
    std::uint8_t dma_channel = static_cast<std::uint8_t>(sound_config.dma_channel & 0xFF);
    const std::uint16_t code =
        kit_load_driver(DRIVER_FILES[sound_config.device - 1], DRIVER_OFFSET, MIXING_RATE_KHZ,
                        MIXING_BUFFER_BYTES, &sound_config.base_port, &irq_level, &dma_channel);
    sound_config.irq_level = static_cast<std::uint16_t>((sound_config.irq_level & 0xFF00) |
                                                        irq_level);
    sound_config.dma_channel = static_cast<std::uint16_t>((sound_config.dma_channel & 0xFF00) |
                                                          dma_channel);
    return code;
}

void music_start()
{
    pc_print("\nBWSB Module Player\n");
    pc_print("%s", KIT_NOTICE);
    pc_print("\n");

    if (!read_sound_config()) return;
    if (sound_config.device == 0) {
        music_enabled = false;
        return;
    }
    // A number past the last driver names nothing the kit can load; the show goes on silent.
    if (sound_config.device > DRIVER_FILE_COUNT) {
        pc_print("MSE.CFG names sound device %u, which has no driver: no music this time\n",
                 sound_config.device);
        return;
    }

    const std::uint16_t driver_code = load_driver();
    if (driver_code != 0) {
        print_driver_error(driver_code);
        return;
    }

    const int handle = pc_file_open(MODULE_FILE);
    if (handle < 0) {
        // Kept as-is: the driver stays loaded; the kit lets it go when the program ends.
        pc_print("Can't find the file LUMACOR.GDM\n");
        pc_exit(1);
    }
    pc_print("Loading Module: %s\n", MODULE_FILE);
    std::uint16_t flags = static_cast<std::uint16_t>(kit_ems_present() & LOAD_FLAG_EMS);
    kit_load_module(handle, MODULE_OFFSET, &flags, &module_header);
    pc_file_close(handle);
    if (flags != 0) {
        print_module_error(flags);
        return;
    }

    std::uint8_t channels = 0;
    for (int i = 0; i < MAP_CHANNELS; ++i) {
        if (module_header.channel_map[i] != CHANNEL_NOT_USED) ++channels;
    }
    pc_print("\nLumacor.mod by %s", COMPOSER);
    pc_print("\nChannels: %u  Song: %.32s", channels, module_header.song_title);
    const std::uint16_t rate_hz = kit_start_output(channels, 0);
    pc_print("\nOversampling: %u Hz\n", rate_hz);
    kit_start_playback();
}

void music_stop()
{
    kit_stop_playback();
    kit_stop_output();
    kit_unload_module();
    kit_free_driver();
}
