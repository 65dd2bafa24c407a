// sound.cpp - the sound kit's operations through the active kit, the sound device through the
// host, and the capture's sound pushed in step with the clock.
#include "pc/machine_parts.h"

#include "pc/kit.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <cstring>

constexpr std::uint32_t PUSH_FRAMES = 4096;
// A sound frame is CLOCK_UNITS_PER_SECOND / AUDIO_RATE_HZ units: 3003835685 / 9.
constexpr std::int64_t FRAME_UNITS_NUMERATOR = 3003835685;
constexpr std::int64_t FRAME_UNITS_DENOMINATOR = 9;
static_assert(FRAME_UNITS_NUMERATOR * AUDIO_RATE_HZ == CLOCK_UNITS_PER_SECOND * 9,
              "sound frame length");

static const SoundKit* active_kit = &XMP_SOUND_KIT;
static std::uint64_t frames_pushed = 0;
static std::int16_t push_buffer[PUSH_FRAMES * 2];

void sound_power_on()
{
    active_kit = &XMP_SOUND_KIT;
    frames_pushed = 0;
}

void sound_release_program()
{
    active_kit->stop_output();
    active_kit->unload_module();
    active_kit->free_driver();
}

// --- the kit's operations ---

std::uint16_t kit_load_driver(const char* file_name, std::uint32_t offset,
                              std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                              std::uint16_t* base_port, std::uint8_t* irq_level,
                              std::uint8_t* dma_channel)
{
    return active_kit->load_driver(file_name, offset, mixing_rate_khz, buffer_bytes, base_port,
                                   irq_level, dma_channel);
}

std::uint16_t kit_ems_present()
{
    return active_kit->ems_present();
}

void kit_load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                     ModuleHeader* header)
{
    active_kit->load_module(handle, offset, flags, header);
}

std::uint16_t kit_start_output(std::uint8_t channels, std::uint8_t setting)
{
    return active_kit->start_output(channels, setting);
}

void kit_start_playback()
{
    active_kit->start_playback();
}

void kit_stop_playback()
{
    active_kit->stop_playback();
}

void kit_stop_output()
{
    active_kit->stop_output();
}

void kit_unload_module()
{
    active_kit->unload_module();
}

void kit_free_driver()
{
    active_kit->free_driver();
}

void pc_test_use_kit(const SoundKit* kit)
{
    active_kit = kit != nullptr ? kit : &XMP_SOUND_KIT;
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
    xmp_kit_mix(stereo, frames);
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
        if (active_kit == &XMP_SOUND_KIT) {
            xmp_kit_mix(push_buffer, frames);
        } else {
            std::memset(push_buffer, 0, frames * 2 * sizeof push_buffer[0]);
        }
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
