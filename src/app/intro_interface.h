// intro_interface.h - what the program and the intro's module hand each other: the machine's
// functions in, the intro's entry out, through one extern "C" function of the module.
#pragma once

#include "pc/pc.h"

#include <cstdint>

// Raised whenever either record changes shape: a module built for another program is refused.
constexpr std::uint32_t INTRO_INTERFACE_VERSION = 1;

// Every function of pc.h, as the program's machine implements it.
struct IntroImports {
    std::uint32_t version;  // INTRO_INTERFACE_VERSION
    std::uint32_t size;     // sizeof(IntroImports)

    std::uint8_t (*port_in)(std::uint16_t port);
    void (*port_out)(std::uint16_t port, std::uint8_t value);
    std::uint8_t* (*video_memory)();
    void (*bios_set_video_mode)(std::uint8_t mode);
    std::uint16_t (*bios_ticks)();
    InterruptHandler (*get_vector)(std::uint8_t number);
    void (*set_vector)(std::uint8_t number, InterruptHandler handler);
    int (*file_open)(const char* name);
    std::int32_t (*file_read)(int handle, void* buffer, std::uint32_t bytes);
    std::int32_t (*file_seek)(int handle, std::int32_t offset, int origin);
    void (*file_close)(int handle);
    PcStream* (*stream_open)(const char* name);
    std::uint8_t (*stream_read_byte)(PcStream* stream);
    void (*stream_seek)(PcStream* stream, std::int32_t offset, int origin);
    void (*stream_close)(PcStream* stream);
    void* (*far_alloc)(std::uint32_t bytes);
    void (*far_free)(void* block);
    void (*print)(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void (*exit)(int status);  // does not return
    std::uint16_t (*kit_load_driver)(const char* file_name, std::uint32_t offset,
                                     std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                                     std::uint16_t* base_port, std::uint8_t* irq_level,
                                     std::uint8_t* dma_channel);
    std::uint16_t (*kit_ems_present)();
    void (*kit_load_module)(int handle, std::uint32_t offset, std::uint16_t* flags,
                            ModuleHeader* header);
    std::uint16_t (*kit_start_output)(std::uint8_t channels, std::uint8_t setting);
    void (*kit_start_playback)();
    void (*kit_stop_playback)();
    void (*kit_stop_output)();
    void (*kit_unload_module)();
    void (*kit_free_driver)();
};

// What the module gives back: the intro's program, run by pc_run.
struct IntroExports {
    std::uint32_t version;  // INTRO_INTERFACE_VERSION
    std::uint32_t size;     // sizeof(IntroExports)
    void (*run)();          // demo_main
};

// The module's one exported name. Takes the machine (which must outlive the module's use) and
// returns the intro, or nullptr when the imports are of another version.
#define INTRO_ENTRY_NAME "tavrel_intro_connect"
extern "C" const IntroExports* tavrel_intro_connect(const IntroImports* imports);
