// sound.cpp - the sound kit's operations through the active kit, the null kit for a machine
// without a sound card, the sound device through the host, and the capture's sound pushed in
// step with the clock.
#include "pc/machine_parts.h"

#include "pc/kit.h"
#include "pc/pc.h"

#include <atomic>
#include <cstring>

constexpr std::uint32_t PUSH_FRAMES = 4096;
// A sound frame is CLOCK_UNITS_PER_SECOND / AUDIO_RATE_HZ units: 3003835685 / 9.
constexpr std::int64_t FRAME_UNITS_NUMERATOR = 3003835685;
constexpr std::int64_t FRAME_UNITS_DENOMINATOR = 9;
static_assert(FRAME_UNITS_NUMERATOR * AUDIO_RATE_HZ == CLOCK_UNITS_PER_SECOND * 9,
              "sound frame length");

// --- the null kit: no card answers ---

constexpr std::uint16_t NULL_KIT_NO_DEVICE = 6;       // "Sound device does not respond"
constexpr std::uint16_t NULL_KIT_UNKNOWN_MODULE = 2;  // it knows no module type at all

static std::uint16_t null_load_driver(const char*, std::uint32_t, std::uint8_t, std::uint16_t,
                                      std::uint16_t*, std::uint8_t*, std::uint8_t*)
{
    return NULL_KIT_NO_DEVICE;
}

static std::uint16_t null_ems_present()
{
    return pc_ems_configured() ? 1 : 0;
}

static void null_load_module(int, std::uint32_t, std::uint16_t* flags, ModuleHeader*)
{
    *flags = NULL_KIT_UNKNOWN_MODULE;
}

static std::uint16_t null_start_output(std::uint8_t, std::uint8_t)
{
    return 0;  // no driver, no output
}

static void null_nothing_to_do() {}

static void null_mix(std::int16_t* stereo, std::uint32_t frames)
{
    std::memset(stereo, 0, frames * 2 * sizeof stereo[0]);
}

static const SoundKit NULL_SOUND_KIT = {
    null_load_driver,   null_ems_present,   null_load_module,
    null_start_output,  null_nothing_to_do, null_nothing_to_do,
    null_nothing_to_do, null_nothing_to_do, null_nothing_to_do,
    null_mix};

// The host's audio thread mixes through it while the intro's thread may put another in.
static std::atomic<const SoundKit*> active_kit{&NULL_SOUND_KIT};
static std::uint64_t frames_pushed = 0;
static std::int16_t push_buffer[PUSH_FRAMES * 2];

void sound_use_kit(const SoundKit* kit)
{
    active_kit = kit != nullptr ? kit : &NULL_SOUND_KIT;
}

void sound_power_on(const SoundKit* kit)
{
    sound_use_kit(kit);
    frames_pushed = 0;
}

void sound_release_program()
{
    const SoundKit* kit = active_kit.load();
    kit->stop_output();
    kit->unload_module();
    kit->free_driver();
}

// --- the kit's operations ---

std::uint16_t kit_load_driver(const char* file_name, std::uint32_t offset,
                              std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                              std::uint16_t* base_port, std::uint8_t* irq_level,
                              std::uint8_t* dma_channel)
{
    return active_kit.load()->load_driver(file_name, offset, mixing_rate_khz, buffer_bytes,
                                          base_port, irq_level, dma_channel);
}

std::uint16_t kit_ems_present()
{
    return active_kit.load()->ems_present();
}

void kit_load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                     ModuleHeader* header)
{
    active_kit.load()->load_module(handle, offset, flags, header);
}

std::uint16_t kit_start_output(std::uint8_t channels, std::uint8_t setting)
{
    return active_kit.load()->start_output(channels, setting);
}

void kit_start_playback()
{
    active_kit.load()->start_playback();
}

void kit_stop_playback()
{
    active_kit.load()->stop_playback();
}

void kit_stop_output()
{
    active_kit.load()->stop_output();
}

void kit_unload_module()
{
    active_kit.load()->unload_module();
}

void kit_free_driver()
{
    active_kit.load()->free_driver();
}

// --- the sound device ---

bool pc_audio_open()
{
    const Host& host = pc_host();
    return host.open_audio == nullptr || host.open_audio(AUDIO_RATE_HZ);
}

void pc_audio_close()
{
    const Host& host = pc_host();
    if (host.close_audio != nullptr) host.close_audio();
}

void pc_audio_render(std::int16_t* stereo, std::uint32_t frames)
{
    active_kit.load()->mix(stereo, frames);
}

// --- capture ---

// Frame n sounds at n / AUDIO_RATE_HZ: the frames before `time` are those whose moment has
// passed.
static std::uint64_t frames_before(std::int64_t time)
{
    return static_cast<std::uint64_t>(
        clock_mul_div_up(time, FRAME_UNITS_DENOMINATOR, FRAME_UNITS_NUMERATOR));
}

void sound_push_until(std::int64_t time)
{
    const Host& host = pc_host();
    if (clock_real_time() || host.write_audio == nullptr) return;
    const std::uint64_t target = frames_before(time);
    while (frames_pushed < target) {
        const std::uint64_t left = target - frames_pushed;
        const std::uint32_t frames =
            left < PUSH_FRAMES ? static_cast<std::uint32_t>(left) : PUSH_FRAMES;
        active_kit.load()->mix(push_buffer, frames);
        host.write_audio(push_buffer, frames);
        frames_pushed += frames;
    }
}

void sound_skip_until(std::int64_t time)
{
    frames_pushed = frames_before(time);
}

void pc_audio_catch_up()
{
    sound_push_until(clock_now());
}
