// pc.h - the PC as the intro sees it: ports, video memory, BIOS, DOS and the sound kit.
#pragma once

#include <cstdint>

// --- ports and memory ---

std::uint8_t pc_port_in(std::uint16_t port);               // in al, dx
void pc_port_out(std::uint16_t port, std::uint8_t value);  // out dx, al
std::uint8_t* pc_video_memory();                           // A000:0000, the 64000-byte frame

// --- BIOS ---

void pc_bios_set_video_mode(std::uint8_t mode);  // int 10h, ah = 0: modes 13h and 3
std::uint16_t pc_bios_ticks();                   // word at 0040:006Ch

// --- interrupt vectors (int 21h, ah = 35h and 25h) ---

using InterruptHandler = void (*)();
InterruptHandler pc_get_vector(std::uint8_t number);
void pc_set_vector(std::uint8_t number, InterruptHandler handler);

// --- DOS files by handle (int 21h, ah = 3Dh..42h), read-only ---

constexpr int PC_SEEK_SET = 0;
constexpr int PC_SEEK_CUR = 1;
constexpr int PC_SEEK_END = 2;

int pc_file_open(const char* name);  // case-insensitive in the current folder; -1 when absent
std::int32_t pc_file_read(int handle, void* buffer, std::uint32_t bytes);  // bytes read, -1 on error
std::int32_t pc_file_seek(int handle, std::int32_t offset, int origin);  // new position, -1 refused
void pc_file_close(int handle);

// --- buffered byte streams (the C library's fopen "rb", getc, fseek, fclose) ---

struct PcStream;
PcStream* pc_stream_open(const char* name);        // nullptr when it cannot be opened
std::uint8_t pc_stream_read_byte(PcStream* stream);  // FFh past the end: getc's EOF stored in a byte
// A seek that would land before the start fails and leaves the position where it was.
void pc_stream_seek(PcStream* stream, std::int32_t offset, int origin);
void pc_stream_close(PcStream* stream);

// --- far heap, console, exit ---

void* pc_far_alloc(std::uint32_t bytes);  // nullptr when the heap refuses
void pc_far_free(void* block);            // nullptr is ignored
void pc_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void pc_exit(int status);

// --- the sound kit ---

// The record the kit fills when it loads a module; the intro reads two fields.
struct ModuleHeader {
    std::uint8_t kit_private_head[4];
    char song_title[32];                // bytes 4..35, not always zero-terminated
    std::uint8_t kit_private_middle[46];
    std::uint8_t channel_map[32];       // bytes 82..113, 255 for a channel the module leaves unused
    std::uint8_t kit_private_tail[48];
};
static_assert(sizeof(ModuleHeader) == 162, "the kit's module record is 162 bytes");

// 0 when the driver is loaded and the device answers; otherwise the kit's error code.
std::uint16_t kit_load_driver(const char* file_name, std::uint32_t offset,
                              std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                              std::uint16_t* base_port, std::uint8_t* irq_level,
                              std::uint8_t* dma_channel);
std::uint16_t kit_ems_present();  // 1 when an expanded-memory manager answers
// flags: the load options on entry (bit 0 = use EMS), 0 or the error code on return.
void kit_load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                     ModuleHeader* header);
std::uint16_t kit_start_output(std::uint8_t channels, std::uint8_t setting);  // the rate in Hz
void kit_start_playback();
void kit_stop_playback();
void kit_stop_output();
void kit_unload_module();
void kit_free_driver();
