// intro_edge.cpp - the intro module's edge: pc.h for the intro's code, each call going through
// the machine the program handed over, and the module's one entry that takes it.
#include "app/intro_interface.h"
#include "main/demo.h"
#include "pc/pc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

static const IntroImports* machine = nullptr;

// Nothing in the intro may call the machine before the program connects it (while the module
// loads, say): that would be a fault in the intro, not something to run past.
static const IntroImports& connected()
{
    if (machine == nullptr) {
        std::fputs("tavrel: the intro called the machine before it was connected\n", stderr);
        std::abort();
    }
    return *machine;
}

extern "C" const IntroExports* tavrel_intro_connect(const IntroImports* imports)
{
    static const IntroExports EXPORTS = {INTRO_INTERFACE_VERSION, sizeof(IntroExports),
                                         demo_main};
    if (imports == nullptr || imports->version != INTRO_INTERFACE_VERSION ||
        imports->size != sizeof(IntroImports)) {
        return nullptr;
    }
    machine = imports;
    return &EXPORTS;
}

std::uint8_t pc_port_in(std::uint16_t port) { return connected().port_in(port); }
void pc_port_out(std::uint16_t port, std::uint8_t value) { connected().port_out(port, value); }
std::uint8_t* pc_video_memory() { return connected().video_memory(); }
void pc_bios_set_video_mode(std::uint8_t mode) { connected().bios_set_video_mode(mode); }
std::uint16_t pc_bios_ticks() { return connected().bios_ticks(); }
InterruptHandler pc_get_vector(std::uint8_t number) { return connected().get_vector(number); }
void pc_set_vector(std::uint8_t number, InterruptHandler handler)
{
    connected().set_vector(number, handler);
}

int pc_file_open(const char* name) { return connected().file_open(name); }
std::int32_t pc_file_read(int handle, void* buffer, std::uint32_t bytes)
{
    return connected().file_read(handle, buffer, bytes);
}
std::int32_t pc_file_seek(int handle, std::int32_t offset, int origin)
{
    return connected().file_seek(handle, offset, origin);
}
void pc_file_close(int handle) { connected().file_close(handle); }

PcStream* pc_stream_open(const char* name) { return connected().stream_open(name); }
std::uint8_t pc_stream_read_byte(PcStream* stream) { return connected().stream_read_byte(stream); }
void pc_stream_seek(PcStream* stream, std::int32_t offset, int origin)
{
    connected().stream_seek(stream, offset, origin);
}
void pc_stream_close(PcStream* stream) { connected().stream_close(stream); }

void* pc_far_alloc(std::uint32_t bytes) { return connected().far_alloc(bytes); }
void pc_far_free(void* block) { connected().far_free(block); }

// A variable argument list cannot be passed on as it is: the text is formatted here and
// printed whole.
void pc_print(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    connected().print("%s", text.c_str());
}

void pc_exit(int status)
{
    connected().exit(status);
    std::abort();  // the machine's exit does not return
}

std::uint16_t kit_load_driver(const char* file_name, std::uint32_t offset,
                              std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                              std::uint16_t* base_port, std::uint8_t* irq_level,
                              std::uint8_t* dma_channel)
{
    return connected().kit_load_driver(file_name, offset, mixing_rate_khz, buffer_bytes,
                                       base_port, irq_level, dma_channel);
}
std::uint16_t kit_ems_present() { return connected().kit_ems_present(); }
void kit_load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                     ModuleHeader* header)
{
    connected().kit_load_module(handle, offset, flags, header);
}
std::uint16_t kit_start_output(std::uint8_t channels, std::uint8_t setting)
{
    return connected().kit_start_output(channels, setting);
}
void kit_start_playback() { connected().kit_start_playback(); }
void kit_stop_playback() { connected().kit_stop_playback(); }
void kit_stop_output() { connected().kit_stop_output(); }
void kit_unload_module() { connected().kit_unload_module(); }
void kit_free_driver() { connected().kit_free_driver(); }
