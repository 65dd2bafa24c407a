// headless.cpp - the headless host: refreshes to PNG files, sound to a WAV file, both to a
// video, keys from the script, all in virtual time so that every run gives the same files.
#include "host/headless/headless.h"

#include "file/output_file.h"
#include "host/captures/interrupts.h"
#include "host/captures/png_file.h"
#include "host/captures/settled_capture.h"
#include "host/captures/video_encoder.h"
#include "host/captures/wav_file.h"
#include "host/gpu/offscreen.h"
#include "host/headless/frame_folder.h"
#include "host/headless/progress.h"
#include "host/picture.h"
#include "host/text_render.h"

#include <atomic>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <stdio.h>
#include <filesystem>
#include <unistd.h>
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
static std::atomic<std::uint64_t> frames_written{0};  // read by the interrupt report
static std::uint64_t sound_frames_seen = 0;  // every sound frame pushed from t = 0
static std::vector<std::uint8_t> frame_png;  // the last refresh written, to repeat it cheaply
static std::uint64_t frame_png_refresh = 0;  // the refresh frame_png shows
static std::vector<std::uint8_t> shown_indices(TEXT_PICTURE_BYTES);
// The video's frames drawn with a look other than sharp, off screen at the video's size.
static OffscreenLook look_drawing;
static std::vector<std::uint32_t> look_frame;
static bool look_frame_drawn = false;
static std::uint64_t look_frame_refresh = 0;  // the refresh look_frame shows
static std::chrono::steady_clock::time_point record_began, progress_shown;
static bool failed = false;        // a failure was reported: the run is ending with status 1
static bool powered_off = false;
static bool captures_finished = false;
static bool interrupt_announced = false;
static bool anything_kept = false;  // a capture, whole or cut, is somewhere to be found
static FrameSet frame_set;
// How far the frames go on the machine's clock: the end of the last refresh written.
static std::atomic<std::int64_t> frames_end_ns{0};
static std::string cut_frames_prefix;  // "FOLDER.cut-": a set cut at once is kept under it
// Which outputs have their names, for the line of a run stopped at once.
static std::atomic<bool> wav_published{false}, video_published{false};
static bool stderr_is_terminal = false;

// --- stopped at once ---

static void append_output(char* line, std::size_t size, bool* first, const std::string& what)
{
    host_interrupt_append(line, size, *first ? " " : ", ");
    host_interrupt_append(line, size, what.c_str());
    *first = false;
}

// A new set written beside an earlier one takes the name "FOLDER.cut-S.SSs" (with the time
// its frames reach), which goes on line; where that is taken, it stays hidden where it is.
static void keep_cut_frames_at_once(char* line, std::size_t size)
{
    char name[PATH_MAX];
    name[0] = '\0';
    host_interrupt_append(name, sizeof name, cut_frames_prefix.c_str());
    const std::int64_t centiseconds = frames_end_ns.load() / 10000000;
    host_interrupt_append_number(name, sizeof name,
                                 static_cast<unsigned long long>(centiseconds / 100));
    host_interrupt_append(name, sizeof name, centiseconds % 100 < 10 ? ".0" : ".");
    host_interrupt_append_number(name, sizeof name,
                                 static_cast<unsigned long long>(centiseconds % 100));
    host_interrupt_append(name, sizeof name, "s");
    const bool renamed = renameat2(AT_FDCWD, frame_set.writing.c_str(), AT_FDCWD, name,
                                   RENAME_NOREPLACE) == 0;
    host_interrupt_append(line, size, renamed ? name : frame_set.writing.c_str());
}

// The line for a second signal: the frames written so far are whole files and stay; the WAV
// and the video stay only if they already have their names.
static void report_stopped_at_once(char* line, std::size_t size)
{
    if (stderr_is_terminal) host_interrupt_append(line, size, "\r\033[K");
    host_interrupt_append(line, size, "headless: stopped at once by a second signal");
    const bool frames = !settings.frames_folder.empty();
    const bool sound = !settings.wav_path.empty(), video_file = !settings.video_path.empty();
    if (!frames && !sound && !video_file) return;
    host_interrupt_append(line, size, "; kept:");
    bool first = true;
    if (frames) {
        host_interrupt_append(line, size, " ");
        host_interrupt_append_number(line, size, frames_written.load());
        host_interrupt_append(line, size, " frames in ");
        if (frame_set.beside && frames_written.load() > 0) {
            keep_cut_frames_at_once(line, size);
        } else {
            // An empty new set goes; the earlier one stays where it is.
            if (frame_set.beside) rmdir(frame_set.writing.c_str());
            host_interrupt_append(line, size, settings.frames_folder.c_str());
        }
        first = false;
    }
    if (sound && wav_published.load()) append_output(line, size, &first, settings.wav_path);
    if (video_file && video_published.load()) {
        append_output(line, size, &first, settings.video_path);
    }
    if (first) host_interrupt_append(line, size, " nothing");
    if ((sound && !wav_published.load()) || (video_file && !video_published.load())) {
        host_interrupt_append(line, size, "; not kept (unfinished):");
        first = true;
        if (sound && !wav_published.load()) append_output(line, size, &first, settings.wav_path);
        if (video_file && !video_published.load()) {
            append_output(line, size, &first, settings.video_path);
        }
    }
}

// --- the end of a capture ---

static std::int64_t refresh_end_ns(std::int64_t time_ns)
{
    return time_ns + static_cast<std::int64_t>(1e9 * VGA_REFRESH_RATE_DENOMINATOR /
                                               VGA_REFRESH_RATE_NUMERATOR);
}

// Notes whether a settled capture is somewhere: under its name, or beside it.
static void note_kept(bool named, const std::string& line)
{
    if (named || line.find(" is kept as ") != std::string::npos) anything_kept = true;
}

static void say(const std::string& line)
{
    if (!line.empty()) std::fprintf(stderr, "headless: %s\n", line.c_str());
}

static void finish_video(const CaptureOutcome& outcome)
{
    if (!recording) return;
    recording = false;
    if (video.frames_encoded() == 0) {
        video.abandon();
        // A run cut short has said so already; a whole one fails for want of it.
        if (outcome.whole) {
            say(settings.video_path + " is not written: it would hold no frames");
            failed = true;
        }
        return;
    }
    std::string temporary, line;
    if (!video.finish_unpublished(&temporary)) {
        std::fprintf(stderr, "%s\n", video.error().c_str());
        failed = true;
        return;
    }
    CaptureOutcome video_outcome = outcome;
    video_outcome.seconds = static_cast<double>(frames_end_ns.load()) / 1e9;
    const bool named =
        host_settle_capture(temporary, settings.video_path, video_outcome, "the video", &line);
    note_kept(named, line);
    if (named) {
        video_published = true;
    } else if (outcome.whole) {
        failed = true;
    }
    say(line);
}

// wrote_all: no write of the sound failed during the run.
static void finish_sound(const CaptureOutcome& outcome, bool wrote_all)
{
    if (!capturing_sound) return;
    capturing_sound = false;
    std::string error;
    const bool closed = host_wav_close(wav, &error);
    if (!closed && wrote_all) {
        say(error);
        failed = true;
    }
    if (wav.temporary_path.empty()) return;  // lost with the failure just named
    if (wav.frames == 0) {
        host_wav_abandon(wav);
        // A run cut short has said so already; a whole one fails for want of it.
        if (outcome.whole) {
            say(settings.wav_path + " is not written: it would hold no sound");
            failed = true;
        }
        return;
    }
    CaptureOutcome sound_outcome = outcome;
    sound_outcome.whole = outcome.whole && closed;
    sound_outcome.seconds = static_cast<double>(settings.from_ns) / 1e9 +
                            static_cast<double>(wav.frames) / wav.rate_hz;
    std::string line;
    const bool named = host_settle_capture(wav.temporary_path, settings.wav_path,
                                           sound_outcome, "the sound", &line);
    note_kept(named, line);
    if (named) {
        wav_published = true;
    } else if (sound_outcome.whole) {
        failed = true;
    }
    wav.temporary_path.clear();
    say(line);
}

static void finish_frames(const CaptureOutcome& outcome)
{
    if (settings.frames_folder.empty() || frame_set.folder.empty()) return;
    const std::uint64_t count = frames_written.load();
    if (count == 0) {
        host_drop_frame_set(frame_set);
        // A run cut short has said so already; a whole one fails for want of it.
        if (outcome.whole) {
            say(settings.frames_folder + " is not written: it would hold no frames");
            failed = true;
        }
        return;
    }
    std::string line;
    anything_kept = true;  // the frames stay, here or beside
    if (outcome.whole) {
        if (!host_publish_frame_set(frame_set, &line)) {
            say(line);
            failed = true;
        }
        return;
    }
    const std::string seconds =
        host_capture_seconds_text(static_cast<double>(frames_end_ns.load()) / 1e9);
    if (frame_set.beside) {
        CaptureOutcome frames_outcome = outcome;
        frames_outcome.seconds = static_cast<double>(frames_end_ns.load()) / 1e9;
        host_settle_capture(frame_set.writing, settings.frames_folder, frames_outcome,
                            std::to_string(count) + " frames", &line);
        frame_set = FrameSet{};
        say(line);
        return;
    }
    say(settings.frames_folder + " holds " + std::to_string(count) + " frames only, up to " +
        seconds + " s: the capture was cut short");
}

// Gives the captures their places; once only. whole: the run ended normally at the show's end
// or at --to, so they hold all that was asked. A failure found here is reported, and the run
// ends with status 1.
static void finish_captures(bool whole)
{
    if (captures_finished) return;
    captures_finished = true;
    host_progress_end();
    CaptureOutcome outcome;
    outcome.whole = whole;
    outcome.replace = settings.force;
    const bool sound_written_before = !failed;
    finish_video(outcome);
    finish_sound(outcome, sound_written_before);
    finish_frames(outcome);
}

// The run ends with status 1; power_off keeps what the captures hold as cut short. The line
// is printed as given.
[[noreturn]] static void fail_with_line(const std::string& line)
{
    std::fflush(stdout);
    host_progress_end();
    std::fprintf(stderr, "%s\n", line.c_str());
    failed = true;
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
    bool written;
    {
        // A second signal sees the frame and its count together: both, or neither.
        const InterruptsBlocked counted_with_its_file;
        written = output_file_write_unsynced(frame_set.writing + name, frame_png.data(),
                                             frame_png.size(), settings.force, &error);
        if (written) {
            frames_end_ns = refresh_end_ns(picture.time_ns);
            ++frames_written;
        }
    }
    if (!written) {
        if (frame_set.beside) error = "cannot write " + settings.frames_folder + name + ": " +
                                      error.substr(error.rfind(": ") + 2);
        fail(error);
    }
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

// The refresh through the look's shader; a refresh that repeats the last one drawn is not
// drawn again, and the encoder sees the same picture.
static void write_video_with_look(const RefreshPicture& picture)
{
    if (!look_frame_drawn || !host_refresh_repeats(picture, look_frame_refresh)) {
        std::string error;
        if (!look_drawing.render(picture, settings.video_look, look_frame.data(), &error)) {
            fail_with_line("record: cannot draw the picture with the look " +
                           std::string(host_look_name(settings.video_look)) + ": " + error);
        }
        look_frame_drawn = true;
    }
    look_frame_refresh = picture.number;
    if (!video.write_frame(look_frame.data(), look_drawing.width(), look_drawing.height())) {
        recording = false;  // the encoder is closed and its file removed
        fail_with_line(video.error());
    }
}

static void headless_show_refresh(const RefreshPicture& picture)
{
    end_clip_at(picture.time_ns);
    if (failed || picture.time_ns < settings.from_ns) return;
    if (!settings.frames_folder.empty()) write_frame_file(picture);
    if (recording) {
        if (settings.video_look != Look::sharp) {
            write_video_with_look(picture);
        } else if (!video.write_refresh(picture)) {
            recording = false;  // the encoder is closed and its file removed
            fail_with_line(video.error());
        }
        if (settings.frames_folder.empty()) frames_end_ns = refresh_end_ns(picture.time_ns);
        show_progress(picture.time_ns);
    }
}

static void headless_poll(std::int64_t time_ns)
{
    end_clip_at(time_ns);
    host_key_script_deliver(settings.keys, time_ns, pc_host_key);
    if (!host_interrupted()) return;
    if (!interrupt_announced) {
        interrupt_announced = true;
        host_progress_end();
        std::fprintf(stderr,
                     "headless: SIG%s: the show ends at its next checkpoint; a second signal "
                     "stops at once\n",
                     sigabbrev_np(host_interrupt_signal()));
        std::fflush(stderr);
    }
    pc_host_key(ESC_MAKE);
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
    if (recording && !video.write_audio(stereo, frames)) {
        recording = false;
        fail_with_line(video.error());
    }
}

static void print_outputs()
{
    if (!settings.frames_folder.empty() && frames_written > 0 && !frame_set.folder.empty()) {
        std::fprintf(stderr, "; %llu frames in %s",
                     static_cast<unsigned long long>(frames_written.load()),
                     settings.frames_folder.c_str());
    }
    if (wav_published) std::fprintf(stderr, "; sound in %s", settings.wav_path.c_str());
    if (video_published) std::fprintf(stderr, "; video in %s", settings.video_path.c_str());
}

// The machine is off with the program's status (3 for a fatal stop, 1 for a failure here).
// Exit status: 0 only for whole captures; 128 + the signal's number for a run a signal
// ended; otherwise the program's status, or 1.
static void headless_power_off(int status)
{
    if (powered_off) return;
    powered_off = true;
    const std::int64_t end_ns = pc_time_ns();
    const double end_seconds = static_cast<double>(end_ns) / 1e9;
    const int signal_number = host_interrupt_signal();
    const bool capturing = !settings.frames_folder.empty() || !settings.wav_path.empty() ||
                           !settings.video_path.empty();
    bool whole = status == 0 && !failed && signal_number == 0;
    if (whole && settings.from_ns > 0 && end_ns <= settings.from_ns) {
        host_progress_end();
        std::fprintf(stderr, "headless: the show ended at %.2f s, before --from %.9g\n",
                     end_seconds, static_cast<double>(settings.from_ns) / 1e9);
        whole = false;
        failed = true;
    }
    // The show is over: its length is known now, whatever the estimate was.
    if (recording && whole) {
        host_progress_show(
            host_progress_line(end_seconds, end_seconds, seconds_since(record_began)));
    }
    const bool failed_before = failed;
    finish_captures(whole);
    if (capturing && whole && !failed) {
        std::fprintf(stderr, "headless: the show ended at %.6f s of machine time", end_seconds);
        print_outputs();
        std::fprintf(stderr, "\n");
    } else if (capturing && signal_number != 0) {
        std::fprintf(stderr, "headless: the show was ended by SIG%s at %.2f s of machine time\n",
                     sigabbrev_np(signal_number), end_seconds);
    } else if (capturing && status != 0 && !failed_before) {
        std::fprintf(stderr,
                     "headless: the show stopped with status %d at %.2f s of machine time%s\n",
                     status, end_seconds,
                     anything_kept ? "" : "; nothing was captured");
    }
    int exit_status = status;
    if (signal_number != 0) {
        exit_status = INTERRUPT_EXIT_BASE + signal_number;
    } else if (status == 0 && failed) {
        exit_status = 1;
    }
    // The status the machine passes on cannot carry what was found here.
    if (exit_status != status) {
        std::fflush(nullptr);
        std::_Exit(exit_status);
    }
}

// With force, the hidden temporaries that an interrupted run left beside path.
static void remove_leftovers_beside(const std::string& path)
{
    const std::filesystem::path output(path);
    const std::string folder = output.has_parent_path() ? output.parent_path().string() : ".";
    for (const OutputLeftover& leftover : output_file_find_leftovers(folder)) {
        if (output_file_is_leftover_of(leftover, output.filename().string())) {
            unlink(leftover.path.c_str());
        }
    }
}

// Every output is checked before any is made: a refused start leaves everything as it was.
static bool check_outputs(const VideoSettings& video_settings, std::string* error)
{
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {{"--frames", settings.frames_folder},
                   {"--wav", settings.wav_path},
                   {"--record", settings.video_path}};
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            if (output_file_same_place(outputs[a].path, outputs[b].path)) {
                *error = std::string(outputs[a].option) + " " + outputs[a].path + " and " +
                         outputs[b].option + " " + outputs[b].path + " name the same file";
                return false;
            }
        }
    }
    if (!settings.video_path.empty() && !video.check(video_settings)) {
        *error = video.error();
        return false;
    }
    if (!settings.frames_folder.empty() &&
        !host_check_frame_folder(settings.frames_folder, settings.force, error)) {
        return false;
    }
    if (!settings.wav_path.empty() && !output_file_check(settings.wav_path, settings.force,
                                                         error)) {
        return false;
    }
    return true;
}

// Makes the outputs once all are known to be good; on a failure, what was made is taken
// back. Earlier output stays until a whole capture replaces it.
static bool make_outputs(const VideoSettings& video_settings, std::string* error)
{
    if (!settings.frames_folder.empty() &&
        !host_open_frame_set(frame_set, settings.frames_folder, settings.force, error)) {
        return false;
    }
    cut_frames_prefix = settings.frames_folder + ".cut-";
    if (!settings.video_path.empty()) {
        if (!video.start(video_settings)) {
            *error = video.error();
            host_drop_frame_set(frame_set);
            return false;
        }
        recording = true;
    }
    if (!settings.wav_path.empty()) {
        if (!host_wav_open(wav, settings.wav_path, AUDIO_RATE_HZ, settings.force, error)) {
            recording = false;
            video.abandon();
            host_drop_frame_set(frame_set);
            return false;
        }
        capturing_sound = true;
    }
    if (!settings.force) return true;
    if (!settings.wav_path.empty()) remove_leftovers_beside(settings.wav_path);
    if (!settings.video_path.empty()) remove_leftovers_beside(settings.video_path);
    return true;
}

// Standard input, output and error open, on /dev/null where they were closed: otherwise the
// first output opened would take one's number, and what is printed would go into it.
static void keep_standard_streams_open()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// A video with a look other than sharp needs OpenGL without a display; without it the run is
// refused before any output is made.
static bool start_look(std::string* error)
{
    if (settings.video_path.empty() || settings.video_look == Look::sharp) return true;
    std::string reason;
    if (!look_drawing.start(settings.video_width, settings.video_height, &reason)) {
        *error = "--look " + std::string(host_look_name(settings.video_look)) +
                 " cannot be recorded: " + reason;
        return false;
    }
    look_frame.assign(static_cast<std::size_t>(settings.video_width) * settings.video_height, 0);
    look_frame_drawn = false;
    return true;
}

// Takes the settings as the run's, and gives the video encoder's part of them.
static VideoSettings take_settings(const HeadlessSettings& chosen)
{
    settings = chosen;
    settings.keys.next = 0;
    std::string& folder = settings.frames_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    VideoSettings video_settings;
    video_settings.path = settings.video_path;
    video_settings.width = settings.video_width;
    video_settings.height = settings.video_height;
    video_settings.force = settings.force;
    video_settings.every_refresh = settings.video_every_refresh;
    return video_settings;
}

bool host_headless_check(const HeadlessSettings& chosen, std::string* error)
{
    return check_outputs(take_settings(chosen), error);
}

bool host_headless_start(const HeadlessSettings& chosen, std::string* error)
{
    keep_standard_streams_open();
    const VideoSettings video_settings = take_settings(chosen);
    stderr_is_terminal = isatty(STDERR_FILENO) != 0;
    // From the first output made on, a signal can no longer leave anything half-made.
    host_interrupts_catch(report_stopped_at_once);
    if (!check_outputs(video_settings, error) || !start_look(error) ||
        !make_outputs(video_settings, error)) {
        return false;
    }
    record_began = std::chrono::steady_clock::now();
    progress_shown = record_began - std::chrono::seconds(1);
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
