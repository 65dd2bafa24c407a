// kit_xmp.cpp - the sound kit over libxmp: driver files, module loading, mixing for the host.
//
// What the kit does with the intro's settings:
// - The driver's mixing rate (kHz) is taken as asked for; the machine's sound device plays at
//   AUDIO_RATE_HZ only, which is the 45 kHz the intro asks for, and start_output returns it.
// - The driver's buffer size is the mixing buffer, taken from the far heap when the driver
//   loads (8 when refused, as on the real machine) and filled piece by piece when mixing.
// - Port, IRQ and DMA: a setting left to be detected (all ones) is answered with what the
//   driver file says the card is set to; any other setting is kept, as the card answers there.
// - The module's file bytes are held in the far heap while it is loaded, so a module larger
//   than the heap allows gives 4, "Out of memory". The EMS load flag is accepted; nothing
//   moves to expanded memory.
// - start_output's channel count and setting are accepted: libxmp mixes as many channels as
//   the module has.
// - The module loops at its end, as a party intro's music does.
// - A module whose order list names a pattern it lacks is corrupt: libxmp loads such a file
//   and may then mix it forever without a sample. Mixing gives up on any module that makes
//   no progress: the music ends there with one line on stderr, and the show goes on.
// - Loading takes the machine the time its file takes to read from the disk (DOS reads take
//   the machine's time), so the start-up report stays on the screen while the module loads.
#include "kit/kit_xmp.h"

#include "kit/kit_driver_file.h"
#include "pc/host.h"

#include <xmp.h>

#include <cstdio>
#include <cstring>
#include <mutex>

constexpr std::uint16_t DRIVER_NO_RESPONSE = 6;
constexpr std::uint16_t DRIVER_NO_MIXING_MEMORY = 8;
constexpr std::uint16_t DRIVER_BAD_IDENTIFICATION = 10;
constexpr std::uint16_t DRIVER_READ_FAILURE = 11;

constexpr std::uint16_t MODULE_CORRUPT = 1;
constexpr std::uint16_t MODULE_UNKNOWN_TYPE = 2;
constexpr std::uint16_t MODULE_OUT_OF_MEMORY = 4;
constexpr std::uint16_t MODULE_CANNOT_UNPACK = 5;

constexpr std::uint32_t BYTES_PER_FRAME = 4;  // 16-bit stereo
// Ticks in a row that give no sound before mixing gives up on the module; every tick of a
// sound module gives at least a few hundred frames.
constexpr int EMPTY_TICKS_BEFORE_GIVING_UP = 64;
// What libxmp keeps in an order list besides pattern numbers: "skip this entry", "end".
constexpr int ORDER_SKIP = 0xFE;
constexpr int ORDER_END = 0xFF;

// Where a GDM file keeps what the module record wants, and where the record wants it.
constexpr std::uint32_t GDM_HEADER_BYTES = 157;
constexpr std::uint32_t GDM_SECOND_MAGIC_AT = 71;
constexpr std::uint32_t GDM_TITLE_AT = 4;
constexpr std::uint32_t GDM_PAN_MAP_AT = 81;
constexpr std::uint32_t MAP_CHANNELS = 32;
constexpr std::uint8_t MAP_NOT_USED = 255;

// One lock for the intro's calls and the audio thread's mixing. Opening and closing the
// device, catching the capture up and giving blocks back to the far heap happen outside it:
// each may wait for, or run, a mix (a heap error ends the process, and the way out mixes the
// last of the capture).
static std::mutex kit_mutex;
// Set while this thread holds kit_mutex, so that a failure on the way out, should one ever
// happen under the lock, mixes silence rather than wait for a lock that is never given back.
static thread_local bool holding_kit_lock = false;

struct KitLock {
    std::lock_guard<std::mutex> guard{kit_mutex};
    KitLock() { holding_kit_lock = true; }
    ~KitLock() { holding_kit_lock = false; }
};

static bool driver_loaded = false;
static std::uint8_t* mixing_buffer = nullptr;  // far heap, the driver's buffer size
static std::uint32_t mixing_frames = 0;
static xmp_context player = nullptr;           // exists while a module is loaded
static std::uint8_t* module_bytes = nullptr;   // the module file as read, far heap
static bool output_started = false;
static bool player_started = false;
static bool playing = false;
static bool player_stuck = false;  // mixing gave up on the module: it stays silent
static KitXmpProgress progress;     // of the player since it started
static int mixing_rate_hz = static_cast<int>(AUDIO_RATE_HZ);
// The sound of the player's last tick not yet mixed: libxmp's until its next tick.
static const std::uint8_t* tick_sound = nullptr;
static std::uint32_t tick_bytes_left = 0;

// --- driver ---

// Called with the lock held.
static void end_player()
{
    playing = false;
    if (player_started) xmp_end_player(player);
    player_started = false;
    tick_sound = nullptr;
    tick_bytes_left = 0;
}

static void free_driver()
{
    pc_audio_catch_up();
    std::uint8_t* buffer = nullptr;
    {
        const KitLock lock;
        if (!driver_loaded) return;
        end_player();
        output_started = false;
        driver_loaded = false;
        buffer = mixing_buffer;
        mixing_buffer = nullptr;
        mixing_frames = 0;
    }
    pc_far_free(buffer);
    pc_audio_close();
}

// 0, DRIVER_BAD_IDENTIFICATION or DRIVER_READ_FAILURE.
static std::uint16_t read_driver_file(const char* file_name, std::uint32_t offset,
                                      DriverInfo& info)
{
    const int handle = pc_file_open(file_name);
    if (handle < 0) return DRIVER_BAD_IDENTIFICATION;
    std::uint8_t bytes[DRIVER_HEADER_BYTES];
    std::int32_t got = -1;
    if (offset <= 0x7FFFFFFF && pc_file_seek(handle, static_cast<std::int32_t>(offset),
                                             PC_SEEK_SET) >= 0) {
        got = pc_file_read(handle, bytes, sizeof bytes);
    }
    pc_file_close(handle);
    if (got < 0) return DRIVER_READ_FAILURE;
    // A file too short to hold the header has no identification to speak of.
    if (static_cast<std::uint32_t>(got) < sizeof bytes) return DRIVER_BAD_IDENTIFICATION;
    return driver_header_decode(bytes, info) ? 0 : DRIVER_BAD_IDENTIFICATION;
}

static std::uint16_t load_driver(const char* file_name, std::uint32_t offset,
                                 std::uint8_t /*mixing_rate_khz*/, std::uint16_t buffer_bytes,
                                 std::uint16_t* base_port, std::uint8_t* irq_level,
                                 std::uint8_t* dma_channel)
{
    free_driver();
    DriverInfo info;
    const std::uint16_t code = read_driver_file(file_name, offset, info);
    if (code != 0) return code;

    if (!pc_audio_open()) return DRIVER_NO_RESPONSE;
    const std::uint32_t frames = buffer_bytes / BYTES_PER_FRAME;
    std::uint8_t* buffer =
        frames == 0 ? nullptr : static_cast<std::uint8_t*>(pc_far_alloc(buffer_bytes));
    if (buffer == nullptr) {
        pc_audio_close();
        return DRIVER_NO_MIXING_MEMORY;
    }

    if (*base_port == KIT_DETECT_PORT) *base_port = info.port;
    if (*irq_level == KIT_DETECT_LINE) *irq_level = info.irq_level;
    if (*dma_channel == KIT_DETECT_LINE) *dma_channel = info.dma_channel;

    const KitLock lock;
    mixing_buffer = buffer;
    mixing_frames = frames;
    driver_loaded = true;
    return 0;
}

static std::uint16_t ems_present()
{
    return pc_ems_configured() ? 1 : 0;
}

// --- module ---

static void unload_module()
{
    pc_audio_catch_up();
    std::uint8_t* bytes = nullptr;
    {
        const KitLock lock;
        if (player == nullptr) return;
        end_player();
        xmp_release_module(player);
        xmp_free_context(player);
        player = nullptr;
        player_stuck = false;
        bytes = module_bytes;
        module_bytes = nullptr;
    }
    pc_far_free(bytes);
}

// libxmp 4.5 loads an order list that names patterns the module lacks, and may then play it
// without ever giving a sample.
static bool orders_name_only_its_patterns(xmp_context context)
{
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module& module = *info.mod;
    for (int order = 0; order < module.len; ++order) {
        const int pattern = module.xxo[order];
        if (pattern >= module.pat && pattern != ORDER_SKIP && pattern != ORDER_END) return false;
    }
    return true;
}

// A file that starts as a GDM file does; one cut off before its second magic counts too, so
// that it reads as corrupt rather than as of an unknown type.
static bool looks_like_gdm(const std::uint8_t* bytes, std::uint32_t size)
{
    if (size < 4 || std::memcmp(bytes, "GDM\xFE", 4) != 0) return false;
    return size < GDM_SECOND_MAGIC_AT + 4 ||
           std::memcmp(bytes + GDM_SECOND_MAGIC_AT, "GMFS", 4) == 0;
}

static std::uint16_t module_error(int xmp_error, bool gdm)
{
    if (xmp_error == -XMP_ERROR_SYSTEM) return MODULE_OUT_OF_MEMORY;
    if (gdm) return MODULE_CORRUPT;
    if (xmp_error == -XMP_ERROR_FORMAT) return MODULE_UNKNOWN_TYPE;
    if (xmp_error == -XMP_ERROR_DEPACK) return MODULE_CANNOT_UNPACK;
    return MODULE_CORRUPT;
}

// The record takes the raw title and pan map: libxmp cleans the one and keeps the other
// only in part. The map sits one byte later in the record than in the file.
static void fill_header_from_gdm(const std::uint8_t* bytes, ModuleHeader* header)
{
    std::memcpy(header->song_title, bytes + GDM_TITLE_AT, sizeof header->song_title);
    std::memcpy(header->channel_map, bytes + GDM_PAN_MAP_AT, MAP_CHANNELS);
}

static void fill_header_from_player(ModuleHeader* header)
{
    xmp_module_info info;
    xmp_get_module_info(player, &info);
    const xmp_module& module = *info.mod;
    // As strncpy would: up to the record's 32 bytes, zero-padded, no terminator when full.
    std::memset(header->song_title, 0, sizeof header->song_title);
    std::memcpy(header->song_title, module.name, strnlen(module.name, sizeof header->song_title));
    for (int channel = 0; channel < static_cast<int>(MAP_CHANNELS); ++channel) {
        std::uint8_t entry = MAP_NOT_USED;
        if (channel < module.chn && !(module.xxc[channel].flg & XMP_CHANNEL_MUTE)) {
            // libxmp pans 0..255; the map holds 0 (left) .. 15 (right).
            const int pan = module.xxc[channel].pan;
            entry = static_cast<std::uint8_t>(pan < 0 ? 0 : pan > 255 ? 15 : pan / 16);
        }
        header->channel_map[channel] = entry;
    }
}

// 0 with the module loaded, or the error code.
static std::uint16_t load_module_bytes(int handle, std::uint32_t offset, ModuleHeader* header)
{
    const std::int32_t end = pc_file_seek(handle, 0, PC_SEEK_END);
    if (end < 0 || offset > 0x7FFFFFFF) return MODULE_CORRUPT;
    if (static_cast<std::uint32_t>(end) <= offset) return MODULE_UNKNOWN_TYPE;
    const std::uint32_t size = static_cast<std::uint32_t>(end) - offset;

    std::uint8_t* bytes = static_cast<std::uint8_t*>(pc_far_alloc(size));
    if (bytes == nullptr) return MODULE_OUT_OF_MEMORY;
    if (pc_file_seek(handle, static_cast<std::int32_t>(offset), PC_SEEK_SET) < 0 ||
        pc_file_read(handle, bytes, size) != static_cast<std::int32_t>(size)) {
        pc_far_free(bytes);
        return MODULE_CORRUPT;
    }

    const bool gdm = looks_like_gdm(bytes, size);
    if (gdm && size < GDM_HEADER_BYTES) {
        pc_far_free(bytes);
        return MODULE_CORRUPT;
    }
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        pc_far_free(bytes);
        return MODULE_OUT_OF_MEMORY;
    }
    // From memory: libxmp's file loader refuses files under 256 bytes, which are valid GDMs.
    const int result = xmp_load_module_from_memory(context, bytes, static_cast<long>(size));
    if (result != 0) {
        xmp_free_context(context);
        pc_far_free(bytes);
        return module_error(result, gdm);
    }
    if (!orders_name_only_its_patterns(context)) {
        xmp_release_module(context);
        xmp_free_context(context);
        pc_far_free(bytes);
        return MODULE_CORRUPT;
    }

    const KitLock lock;
    player = context;
    module_bytes = bytes;
    std::memset(header, 0, sizeof *header);
    if (gdm) {
        fill_header_from_gdm(bytes, header);
    } else {
        fill_header_from_player(header);
    }
    return 0;
}

static void load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                        ModuleHeader* header)
{
    unload_module();
    *flags = load_module_bytes(handle, offset, header);
}

// --- output and playback ---

static std::uint16_t start_output(std::uint8_t /*channels*/, std::uint8_t /*setting*/)
{
    const KitLock lock;
    if (!driver_loaded) return 0;
    output_started = true;
    return static_cast<std::uint16_t>(AUDIO_RATE_HZ);
}

static void start_playback()
{
    // What was captured so far stays silent; the music starts on this very sample.
    pc_audio_catch_up();
    const KitLock lock;
    if (!output_started || player == nullptr || playing || player_stuck) return;
    if (!player_started) {
        if (xmp_start_player(player, mixing_rate_hz, 0) != 0) return;
        player_started = true;
        progress = KitXmpProgress{};
    }
    playing = true;
}

static void stop_playback()
{
    pc_audio_catch_up();
    const KitLock lock;
    playing = false;
}

static void stop_output()
{
    pc_audio_catch_up();
    const KitLock lock;
    end_player();
    output_started = false;
}

// Fills the buffer from the player's ticks, as xmp_play_buffer does, but gives up when tick
// after tick comes without sound, where xmp_play_buffer would loop for ever. False then.
// Called with the lock held.
static bool mix_ticks(std::uint8_t* buffer, std::uint32_t bytes)
{
    std::uint32_t filled = 0;
    int empty_ticks = 0;
    while (filled < bytes) {
        if (tick_bytes_left == 0) {
            if (xmp_play_frame(player) != 0) {
                // The player has ended: silence from here.
                std::memset(buffer + filled, 0, bytes - filled);
                return true;
            }
            xmp_frame_info info;
            xmp_get_frame_info(player, &info);
            ++progress.ticks;
            progress.loops = info.loop_count;
            tick_sound = static_cast<const std::uint8_t*>(info.buffer);
            tick_bytes_left =
                info.buffer_size > 0 ? static_cast<std::uint32_t>(info.buffer_size) : 0;
            if (tick_bytes_left == 0 && ++empty_ticks >= EMPTY_TICKS_BEFORE_GIVING_UP) {
                return false;
            }
            continue;
        }
        const std::uint32_t wanted = bytes - filled;
        const std::uint32_t piece = wanted < tick_bytes_left ? wanted : tick_bytes_left;
        std::memcpy(buffer + filled, tick_sound, piece);
        tick_sound += piece;
        tick_bytes_left -= piece;
        filled += piece;
    }
    return true;
}

static void kit_xmp_mix(std::int16_t* stereo, std::uint32_t frames)
{
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(stereo);
    // Only a failure on the way out of the kit itself mixes on a thread that holds the lock.
    if (holding_kit_lock) {
        std::memset(out, 0, frames * BYTES_PER_FRAME);
        return;
    }
    const KitLock lock;
    while (frames > 0) {
        if (!playing) {
            std::memset(out, 0, frames * BYTES_PER_FRAME);
            return;
        }
        const std::uint32_t piece = frames < mixing_frames ? frames : mixing_frames;
        const std::uint32_t piece_bytes = piece * BYTES_PER_FRAME;
        if (!mix_ticks(mixing_buffer, piece_bytes)) {
            std::fprintf(stderr, "tavrel: sound kit: the module gives no sound as it plays, "
                                 "so the music ends here\n");
            playing = false;
            player_stuck = true;
            progress.stuck = true;
            continue;
        }
        std::memcpy(out, mixing_buffer, piece_bytes);
        out += piece_bytes;
        frames -= piece;
    }
}

KitXmpProgress kit_xmp_progress()
{
    const KitLock lock;
    return progress;
}

void kit_xmp_set_mixing_rate(int hz)
{
    const KitLock lock;
    mixing_rate_hz = hz;
}

const SoundKit XMP_SOUND_KIT = {load_driver,  ems_present,   load_module,
                                start_output, start_playback, stop_playback,
                                stop_output,  unload_module, free_driver,
                                kit_xmp_mix};
