// sound.cpp - the window's sound device: SDL's audio thread pulls the kit's mix, or silence
// while the player is paused, seeking or ending; the user's volume and mute apply here only.
// The first thread opens and closes the device (SDL's audio calls belong to the thread that
// initialised SDL); the machine's thread asks.
#include "host/window/window_parts.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

constexpr std::uint16_t AUDIO_BUFFER_FRAMES = 1024;  // about 23 ms at 45 kHz

static SDL_AudioDeviceID audio_device = 0;  // the first thread's
static std::atomic<bool> sound_live{false};  // the device plays the kit, else silence
// The machine's thread's.
static bool kit_wants_sound = false;  // the kit's driver has the device open
static bool device_known = false;     // asked once: whether there is a device
static bool device_open = false;
static std::atomic<int> volume_percent{SOUND_FULL_VOLUME};
static std::atomic<bool> muted{false};

int sound_volume_percent()
{
    return volume_percent;
}

bool sound_muted()
{
    return muted;
}

void sound_change_volume(int steps)
{
    const int changed = volume_percent + steps * SOUND_VOLUME_STEP;
    volume_percent = changed < 0 ? 0 : changed > SOUND_FULL_VOLUME ? SOUND_FULL_VOLUME : changed;
    muted = false;
}

void sound_toggle_mute()
{
    muted = !muted;
}

void sound_update_live()
{
    sound_live = kit_wants_sound && !machine_thread_paused_or_seeking() && !ending;
}

void sound_silence()
{
    sound_live = false;
}

static void pull_sound(void*, Uint8* stream, int bytes)
{
    // Paused, seeking or ending: silence, and the music does not move on.
    if (!sound_live) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    // The kit mixes on while muted, so that the music keeps its place.
    std::int16_t* samples = reinterpret_cast<std::int16_t*>(stream);
    const std::uint32_t frames = static_cast<std::uint32_t>(bytes) / (2 * sizeof(std::int16_t));
    pc_audio_render(samples, frames);
    const int percent = muted ? 0 : volume_percent.load();
    if (percent == SOUND_FULL_VOLUME) return;
    for (std::uint32_t i = 0; i < frames * 2; ++i) {
        samples[i] = static_cast<std::int16_t>(samples[i] * percent / SOUND_FULL_VOLUME);
    }
}

// Opens the default device; SDL converts to whatever rate and format it takes.
static SDL_AudioDeviceID open_device(std::uint32_t rate_hz)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = AUDIO_BUFFER_FRAMES;
    wanted.callback = pull_sound;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

// First thread.
static bool open_device_quietly(std::uint32_t rate_hz)
{
    // Without a sound card, alsa-lib prints a dozen lines of its own on stderr; the one
    // line below says what happened.
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_output >= 0) dup2(null_output, STDERR_FILENO);
    audio_device = open_device(rate_hz);
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
    }
    if (null_output >= 0) close(null_output);
    if (audio_device == 0) {
        std::fprintf(stderr, "window: no sound: %s\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(audio_device, 0);
    return true;
}

void sound_answer_request(std::unique_lock<std::mutex>& lock)
{
    if (shared.audio_rate_asked == 0 || shared.audio_answered) return;
    const std::uint32_t rate_hz = shared.audio_rate_asked;
    lock.unlock();
    const bool opened = open_device_quietly(rate_hz);
    lock.lock();
    shared.audio_opened = opened;
    shared.audio_answered = true;
    shared.changed.notify_all();
}

// The device stays open from the first time the kit asks until the window closes, so that a
// seek, which powers on a fresh machine, does not wait for the sound system.
bool window_open_audio(std::uint32_t rate_hz)
{
    if (!device_known) {
        std::unique_lock<std::mutex> lock(shared.lock);
        shared.audio_rate_asked = rate_hz;
        window_wake_first_thread();
        shared.changed.wait(lock, [] { return shared.audio_answered; });
        device_open = shared.audio_opened;
        device_known = true;
    }
    if (!device_open) return false;
    kit_wants_sound = true;
    sound_update_live();
    return true;
}

void window_close_audio()
{
    kit_wants_sound = false;
    sound_live = false;
}

// While a seek runs to its target in virtual time the kit mixes what would have played, so
// that the music stands at the right sample when the show goes on; that sound is dropped.
void window_write_audio(const std::int16_t*, std::uint32_t) {}

void sound_close_device()
{
    if (audio_device == 0) return;
    // Returns once the callback has finished: the kit is not read after this.
    SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
