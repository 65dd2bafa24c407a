// headless.cpp - the headless host: refreshes to PNG files, sound to a WAV file, both to a
// video, keys from the script, all in virtual time so that every run gives the same files.
#include "host/headless/headless.h"

#include "file/output_file.h"
#include "host/captures/png_file.h"
#include "host/captures/video_encoder.h"
#include "host/captures/wav_file.h"
#include "host/headless/frame_folder.h"
#include "host/headless/progress.h"
#include "host/picture.h"
#include "host/text_render.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

constexpr std::uint8_t ESC_MAKE = 0x01;
constexpr int FRAME_NAME_BYTES = 32;
// How long the show runs on the machine's clock with its own data files, from power-on to
// the end of the credits: the progress bar's estimate. Other data or an early Esc end it
// elsewhere; past the estimate the bar gives way to the time alone.
constexpr double EXPECTED_SHOW_SECONDS = 22.1;
constexpr double PROGRESS_INTERVAL_SECONDS = 0.1;

static HeadlessSettings settings;
static WavFile wav;
static bool capturing_sound = false;
static VideoEncoder video;
static bool recording = false;
static std::uint64_t frames_written = 0;
static std::uint64_t sound_frames_seen = 0;  // every sound frame pushed from t = 0
static std::vector<std::uint8_t> frame_png;  // the last refresh written, to repeat it cheaply
static std::uint64_t frame_png_refresh = 0;  // the refresh frame_png shows
static std::vector<std::uint8_t> shown_indices(TEXT_PICTURE_BYTES);
static std::chrono::steady_clock::time_point record_began, progress_shown;
static bool failed = false;        // a failure was reported: the run is ending with status 1
static bool powered_off = false;
static volatile std::sig_atomic_t interrupted = 0;

static void on_interrupt(int)
{
    interrupted = 1;
}

// Ctrl+C ends the show through its normal shutdown, as Esc does; a second one stops at once.
static void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Closes the captures; once only. The WAV keeps what it holds; the video gets its name only
// when it is whole, and is dropped after a failure. A failure here is reported unless an
// earlier one already was.
static void finish_captures()
{
    host_progress_end();
    if (recording) {
        recording = false;
        if (failed) {
            video.abandon();
        } else if (!video.finish()) {
            std::fprintf(stderr, "%s\n", video.error().c_str());
            failed = true;
        }
    }
    if (!capturing_sound) return;
    capturing_sound = false;
    std::string error;
    if (!host_wav_finish(wav, &error)) {
        if (!failed) std::fprintf(stderr, "headless: %s\n", error.c_str());
        failed = true;
    }
}

// What was captured so far is kept before the machine is left, since leaving may not come
// back to power_off when the failure happened on the way out. The line is printed as given.
[[noreturn]] static void fail_with_line(const std::string& line)
{
    std::fflush(stdout);
    host_progress_end();
    std::fprintf(stderr, "%s\n", line.c_str());
    failed = true;
    finish_captures();
    std::fflush(stderr);
    pc_host_exit(1);
}

[[noreturn]] static void fail(const std::string& message)
{
    fail_with_line("headless: " + message);
}

// --- refreshes ---

// The refresh as an indexed PNG in frame_png: 320 x 200 through the DAC, or the text screen
// at 720 x 400 in its 16 colours.
static void encode_frame_png(const RefreshPicture& picture)
{
    std::string error;
    std::uint8_t palette[PALETTE_RGB_BYTES];
    bool encoded;
    if (picture.graphics) {
        host_frame_as_shown(picture, shown_indices.data());
        host_palette_rgb(picture.dac, palette);
        encoded = host_encode_indexed_png(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, shown_indices.data(),
                                          palette, PALETTE_ENTRIES, &frame_png, &error);
    } else {
        host_text_render(picture.text, picture.cursor_column, picture.cursor_row, picture.number,
                         shown_indices.data());
        for (int i = 0; i < TEXT_COLOURS * 3; ++i) {
            palette[i] = host_widen_component(TEXT_PALETTE[i / 3][i % 3]);
        }
        encoded = host_encode_indexed_png(TEXT_PICTURE_WIDTH, TEXT_PICTURE_HEIGHT,
                                          shown_indices.data(), palette, TEXT_COLOURS,
                                          &frame_png, &error);
    }
    if (!encoded) {
        frame_png.clear();
        fail("cannot encode a frame: " + error);
    }
}

static void write_frame_file(const RefreshPicture& picture)
{
    if (frame_png.empty() || !host_refresh_repeats(picture, frame_png_refresh)) {
        encode_frame_png(picture);
    }
    frame_png_refresh = picture.number;
    char name[FRAME_NAME_BYTES];
    std::snprintf(name, sizeof name, "/frame-%06llu.png",
                  static_cast<unsigned long long>(picture.number));
    std::string error;
    if (!output_file_write_unsynced(settings.frames_folder + name, frame_png.data(),
                                    frame_png.size(), settings.force, &error)) {
        fail(error);
    }
    ++frames_written;
}

static double seconds_since(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}

// The machine time recorded against the show's expected length, redrawn a few times a
// second of wall time.
static void show_progress(std::int64_t time_ns)
{
    if (seconds_since(progress_shown) < PROGRESS_INTERVAL_SECONDS) return;
    progress_shown = std::chrono::steady_clock::now();
    const double done = static_cast<double>(time_ns) / 1e9;
    const double total = done < EXPECTED_SHOW_SECONDS ? EXPECTED_SHOW_SECONDS : 0;
    host_progress_show(host_progress_line(done, total, seconds_since(record_began)));
}

// The clip is over: the run ends as if the show had, with what was captured.
static void end_clip_at(std::int64_t time_ns)
{
    if (settings.to_ns >= 0 && time_ns >= settings.to_ns) pc_host_exit(0);
}

static void headless_show_refresh(const RefreshPicture& picture)
{
    end_clip_at(picture.time_ns);
    if (failed || picture.time_ns < settings.from_ns) return;
    if (!settings.frames_folder.empty()) write_frame_file(picture);
    if (recording) {
        if (!video.write_refresh(picture)) fail_with_line(video.error());
        show_progress(picture.time_ns);
    }
}

static void headless_poll(std::int64_t time_ns)
{
    end_clip_at(time_ns);
    host_key_script_deliver(settings.keys, time_ns, pc_host_key);
    if (interrupted) pc_host_key(ESC_MAKE);
}

// The first sound frame at or after time_ns: frame n sounds at n / AUDIO_RATE_HZ.
static std::uint64_t sound_frame_at(std::int64_t time_ns)
{
    const std::int64_t whole = time_ns / 1000000000, part = time_ns % 1000000000;
    return static_cast<std::uint64_t>(whole * AUDIO_RATE_HZ +
                                      (part * AUDIO_RATE_HZ + 999999999) / 1000000000);
}

static void headless_write_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    // Only the clip's part of what comes: the frames from from_ns up to to_ns.
    const std::uint64_t first = sound_frame_at(settings.from_ns);
    const std::uint64_t end = settings.to_ns >= 0 ? sound_frame_at(settings.to_ns) : UINT64_MAX;
    const std::uint64_t start = sound_frames_seen;
    sound_frames_seen += frames;
    const std::uint64_t keep_from = start > first ? start : first;
    const std::uint64_t keep_to = sound_frames_seen < end ? sound_frames_seen : end;
    if (failed || keep_from >= keep_to) return;
    stereo += (keep_from - start) * 2;
    frames = static_cast<std::uint32_t>(keep_to - keep_from);
    std::string error;
    if (capturing_sound && !host_wav_write(wav, stereo, frames, &error)) fail(error);
    if (recording && !video.write_audio(stereo, frames)) fail_with_line(video.error());
}

static void headless_power_off(int)
{
    if (powered_off) return;
    powered_off = true;
    const double end_seconds = static_cast<double>(pc_time_ns()) / 1e9;
    // The show is over: its length is known now, whatever the estimate was.
    if (recording && !failed) {
        host_progress_show(
            host_progress_line(end_seconds, end_seconds, seconds_since(record_began)));
    }
    finish_captures();
    if (!failed && (!settings.frames_folder.empty() || !settings.wav_path.empty() ||
                    !settings.video_path.empty())) {
        std::fprintf(stderr, "headless: the show ended at %.6f s of machine time", end_seconds);
        if (!settings.frames_folder.empty()) {
            std::fprintf(stderr, "; %llu frames in %s",
                         static_cast<unsigned long long>(frames_written),
                         settings.frames_folder.c_str());
        }
        if (!settings.wav_path.empty()) {
            std::fprintf(stderr, "; sound in %s", settings.wav_path.c_str());
        }
        if (!settings.video_path.empty()) {
            std::fprintf(stderr, "; video in %s", settings.video_path.c_str());
        }
        std::fprintf(stderr, "\n");
    }
    // The status the machine passes on cannot carry a failure found here.
    if (failed) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

bool host_headless_start(const HeadlessSettings& chosen, std::string* error)
{
    settings = chosen;
    settings.keys.next = 0;
    std::string& folder = settings.frames_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The video first: it is the output most likely to be refused (no ffmpeg, a name it
    // cannot tell the format of), and then nothing else has been made.
    if (!settings.video_path.empty()) {
        VideoSettings video_settings;
        video_settings.path = settings.video_path;
        video_settings.width = settings.video_width;
        video_settings.height = settings.video_height;
        video_settings.force = settings.force;
        video_settings.every_refresh = settings.video_every_refresh;
        if (!video.start(video_settings)) {
            *error = video.error();
            return false;
        }
        recording = true;
    }
    if (!settings.frames_folder.empty() &&
        !host_prepare_frame_folder(settings.frames_folder, settings.force, error)) {
        recording = false;
        video.abandon();
        return false;
    }
    if (!settings.wav_path.empty()) {
        if (!host_wav_open(wav, settings.wav_path, AUDIO_RATE_HZ, settings.force, error)) {
            recording = false;
            video.abandon();
            return false;
        }
        capturing_sound = true;
    }
    record_began = std::chrono::steady_clock::now();
    progress_shown = record_began - std::chrono::seconds(1);
    catch_interrupts();
    return true;
}

Host host_headless()
{
    Host host{};
    host.real_time = false;
    // Without frames to write the machine need not make pictures at all.
    const bool pictures = !settings.frames_folder.empty() || !settings.video_path.empty();
    host.show_refresh = pictures ? headless_show_refresh : nullptr;
    host.poll = headless_poll;
    host.open_audio = nullptr;  // always a device: the kit never finds the sound missing
    host.close_audio = nullptr;
    // The kit mixes only when someone listens: without a capture it just keeps time.
    const bool sound = !settings.wav_path.empty() || !settings.video_path.empty();
    host.write_audio = sound ? headless_write_audio : nullptr;
    host.power_off = headless_power_off;
    return host;
}
