// video_encoder.cpp - runs ffmpeg on two pipes, one for frames and one for sound, each fed
// by a writer thread of its own so that neither stream can hold up the other.
#include "host/captures/video_encoder.h"

#include "file/output_file.h"
#include "host/captures/interrupts.h"
#include "host/picture.h"
#include "host/scale.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static_assert(std::endian::native == std::endian::little,
              "sound goes to ffmpeg as s16le, the machine's own order");

// The child sees its frames and its sound on these descriptors (-i pipe:3, -i pipe:4).
constexpr int CHILD_VIDEO_FD = 3;
constexpr int CHILD_AUDIO_FD = 4;
// Our own descriptors are moved at least this high so that none is one of the child's 0-4.
constexpr int FIRST_PRIVATE_FD = 10;

// How much may wait for ffmpeg. It takes its two inputs in step with time, but not exactly:
// it reads ahead in one while it works on the other (a whole packet of sound before the
// second frame, for a start). Frames wait unscaled (a 320 x 200 one is 256000 bytes, so the
// limit holds seconds of them; repeats share one copy) and the writer scales them. The sound
// limit is larger still: in practice never reached while frames are wanted.
constexpr std::size_t MAX_QUEUED_FRAME_BYTES = 96u << 20;
constexpr std::size_t MAX_QUEUED_FRAMES = 1u << 16;
constexpr std::size_t MAX_QUEUED_SOUND_BYTES = 64u << 20;
constexpr int VIDEO_PIPE_BYTES = 1 << 20;
constexpr int STDERR_TAIL_LINES = 5;
// How often a wait on ffmpeg looks whether it still makes progress.
constexpr std::chrono::milliseconds STALL_CHECK_INTERVAL{10};

using Clock = std::chrono::steady_clock;

struct OutputFormat {
    const char* extension;
    const char* muxer;
    bool even_size;  // 4:2:0 chroma needs even sides
    std::vector<const char*> codec_arguments;
};

static const OutputFormat OUTPUT_FORMATS[] = {
    // Lossless: H.264 in RGB at qp 0 keeps every pixel exact. The fastest preset is the one
    // that keeps up with the show on two cores; slower ones only halve the size.
    {".mkv", "matroska", false,
     {"-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-c:a", "flac"}},
    // What video sites take. The quality is set by the CRF alone; slower presets only make the
    // file smaller, and even veryfast falls behind the show on two cores.
    {".mp4", "mp4", true,
     {"-c:v", "libx264", "-crf", "18", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
      "-movflags", "+faststart", "-c:a", "aac", "-b:a", "192k", "-ar", "48000"}},
    {".webm", "webm", true,
     {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "realtime", "-cpu-used",
      "8", "-row-mt", "1", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "160k", "-ar",
      "48000"}},
};

// --- one capture ---

// A frame as given, shared by the queue entries of its repeats; never changed once queued.
struct SourceFrame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

struct QueuedFrame {
    std::shared_ptr<const SourceFrame> source;
    bool counted;  // the first entry of this source: its bytes count against the limit
};

struct VideoEncoder::Capture {
    std::string path;       // the output's name
    std::string temporary;  // where ffmpeg writes until the video is complete
    bool force = false;
    int width = 0, height = 0;
    pid_t ffmpeg = -1;
    std::FILE* ffmpeg_stderr = nullptr;
    int video_fd = -1, audio_fd = -1;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<QueuedFrame> frame_queue;
    std::size_t frame_queued_bytes = 0;
    std::deque<std::vector<std::int16_t>> sound_queue;
    std::size_t sound_queued_bytes = 0;
    bool closing = false;  // no more input: the writers close their pipes once drained
    bool broken = false;   // a pipe refused a write: ffmpeg has stopped reading
    std::thread video_writer, audio_writer;
    int writers_running = 0;
    Clock::duration stall_limit{};
    Clock::time_point last_progress;  // when ffmpeg last took input
    bool stalled = false;  // it took nothing for the stall limit and was stopped
    bool hung = false;     // its input over, it wrote nothing for the limit and was stopped

    std::shared_ptr<const SourceFrame> last_source;  // to notice repeats
};

static bool ends_with_nocase(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char a = text[text.size() - length + i];
        if (std::tolower(static_cast<unsigned char>(a)) != suffix[i]) return false;
    }
    return true;
}

// The ffmpeg program as exec would find it on the PATH; empty when there is none. Empty
// PATH entries (the current folder) are not searched.
static std::string find_ffmpeg()
{
    const char* path = std::getenv("PATH");
    std::string folders;
    if (path) {
        folders = path;
    } else {
        const std::size_t length = confstr(_CS_PATH, nullptr, 0);
        folders.resize(length);
        if (length > 0) confstr(_CS_PATH, folders.data(), length);
        folders.resize(std::strlen(folders.c_str()));
    }
    std::size_t begin = 0;
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        if (folder.empty()) continue;
        const std::string candidate = folder + "/ffmpeg";
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// A descriptor moved to FIRST_PRIVATE_FD or above, close-on-exec; the old one is closed.
static int move_high(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

static bool make_pipe(int* read_end, int* write_end)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    *read_end = move_high(ends[0]);
    *write_end = move_high(ends[1]);
    if (*read_end < 0 || *write_end < 0) {
        if (*read_end >= 0) close(*read_end);
        if (*write_end >= 0) close(*write_end);
        return false;
    }
    return true;
}

// A writer that finds the pipe closed gets EPIPE rather than a SIGPIPE that would end the
// whole program: the signal stays pending on this thread and dies with it.
static void block_sigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// After a writer's write, under the lock: ffmpeg took it, or has stopped reading.
static void note_progress(VideoEncoder::Capture* capture, bool written)
{
    if (written) {
        capture->last_progress = Clock::now();
    } else {
        capture->broken = true;
        capture->changed.notify_all();
    }
}

// Kills ffmpeg with anything it started; the writers' pipes break and they end.
static void kill_ffmpeg(VideoEncoder::Capture* capture)
{
    if (capture->ffmpeg > 0) kill(-capture->ffmpeg, SIGKILL);
}

// Waits under the lock until ready() holds. False when ffmpeg took nothing meanwhile for the
// stall limit: then it is stopped and the capture broken.
template <typename Ready>
static bool wait_while_ffmpeg_reads(VideoEncoder::Capture* capture,
                                    std::unique_lock<std::mutex>& guard, Ready ready)
{
    while (!capture->changed.wait_for(guard, STALL_CHECK_INTERVAL, ready)) {
        if (Clock::now() - capture->last_progress < capture->stall_limit) continue;
        capture->stalled = true;
        capture->broken = true;
        kill_ffmpeg(capture);
        capture->changed.notify_all();
        return false;
    }
    return true;
}

static void write_frames(VideoEncoder::Capture* capture)
{
    block_sigpipe();
    // Scaled once for a run of repeats.
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(capture->width) *
                                     capture->height * 3);
    std::shared_ptr<const SourceFrame> scaled_source;
    std::unique_lock<std::mutex> guard(capture->lock);
    for (;;) {
        capture->changed.wait(guard, [capture] {
            return !capture->frame_queue.empty() || capture->closing || capture->broken;
        });
        if (capture->broken || capture->frame_queue.empty()) break;
        QueuedFrame frame = std::move(capture->frame_queue.front());
        capture->frame_queue.pop_front();
        if (frame.counted) {
            capture->frame_queued_bytes -= frame.source->argb.size() * sizeof(std::uint32_t);
        }
        capture->changed.notify_all();
        guard.unlock();
        if (frame.source != scaled_source) {
            host_scale_argb_to_rgb(frame.source->argb.data(), frame.source->width,
                                   frame.source->height, scaled.data(), capture->width,
                                   capture->height);
            scaled_source = std::move(frame.source);
        }
        frame.source.reset();
        const bool written = output_file_write_all(capture->video_fd, scaled.data(), scaled.size());
        guard.lock();
        note_progress(capture, written);
    }
    close(capture->video_fd);
    capture->video_fd = -1;
    --capture->writers_running;
    capture->changed.notify_all();
}

static void write_sound(VideoEncoder::Capture* capture)
{
    block_sigpipe();
    std::unique_lock<std::mutex> guard(capture->lock);
    for (;;) {
        capture->changed.wait(guard, [capture] {
            return !capture->sound_queue.empty() || capture->closing || capture->broken;
        });
        if (capture->broken || capture->sound_queue.empty()) break;
        std::vector<std::int16_t> chunk = std::move(capture->sound_queue.front());
        capture->sound_queue.pop_front();
        const std::size_t bytes = chunk.size() * sizeof(std::int16_t);
        capture->sound_queued_bytes -= bytes;
        capture->changed.notify_all();
        guard.unlock();
        const bool written = output_file_write_all(capture->audio_fd, chunk.data(), bytes);
        guard.lock();
        note_progress(capture, written);
    }
    close(capture->audio_fd);
    capture->audio_fd = -1;
    --capture->writers_running;
    capture->changed.notify_all();
}

// The last lines ffmpeg printed, indented, each on a line of its own.
static std::string stderr_tail(std::FILE* file)
{
    if (!file) return "";
    std::fflush(file);
    std::rewind(file);
    std::vector<std::string> lines;
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else if (line.size() < 300) {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::string tail;
    const std::size_t first =
        lines.size() > STDERR_TAIL_LINES ? lines.size() - STDERR_TAIL_LINES : 0;
    for (std::size_t i = first; i < lines.size(); ++i) tail += "\n  ffmpeg: " + lines[i];
    return tail;
}

static std::string exit_text(int status)
{
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// ffmpeg's wait status once it has ended; -1 when it cannot be waited for. One that writes
// nothing to its file for the stall limit is stopped.
static int wait_for_ffmpeg(VideoEncoder::Capture* capture)
{
    int status = -1;
    off_t last_size = -1;
    Clock::time_point last_change = Clock::now();
    for (;;) {
        const pid_t ended = waitpid(capture->ffmpeg, &status, WNOHANG);
        if (ended == capture->ffmpeg) break;
        if (ended < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        struct stat info {};
        const off_t size = stat(capture->temporary.c_str(), &info) == 0 ? info.st_size : -1;
        if (size != last_size) {
            last_size = size;
            last_change = Clock::now();
        } else if (!capture->hung && Clock::now() - last_change >= capture->stall_limit) {
            capture->hung = true;
            kill_ffmpeg(capture);
        }
        std::this_thread::sleep_for(STALL_CHECK_INTERVAL);
    }
    host_interrupts_watch_group(0);
    capture->ffmpeg = -1;
    return status;
}

// Stops the writers (after they drain, unless kill_ffmpeg), waits for ffmpeg and returns
// its wait status; -1 when it could not be waited for.
static int stop_capture(VideoEncoder::Capture* capture, bool kill_ffmpeg_first)
{
    {
        std::unique_lock<std::mutex> guard(capture->lock);
        if (kill_ffmpeg_first) {
            kill_ffmpeg(capture);
            capture->broken = true;
        }
        capture->closing = true;
        capture->changed.notify_all();
        wait_while_ffmpeg_reads(capture, guard,
                                [capture] { return capture->writers_running == 0; });
    }
    if (capture->video_writer.joinable()) capture->video_writer.join();
    if (capture->audio_writer.joinable()) capture->audio_writer.join();
    return capture->ffmpeg > 0 ? wait_for_ffmpeg(capture) : -1;
}

static void delete_capture(VideoEncoder::Capture* capture)
{
    if (!capture->temporary.empty()) output_file_discard(capture->temporary);
    if (capture->ffmpeg_stderr) std::fclose(capture->ffmpeg_stderr);
    capture->ffmpeg_stderr = nullptr;
}

// Gives the finished file the output's name (synced first), never replacing a file that
// appeared meanwhile unless forced.
static bool publish(VideoEncoder::Capture* capture, std::string* error)
{
    if (output_file_publish(capture->temporary, capture->path, capture->force, error)) {
        capture->temporary.clear();
        return true;
    }
    struct stat status {};
    if (!capture->force && lstat(capture->path.c_str(), &status) == 0) {
        // The video is complete: keep it under its temporary name rather than lose it.
        *error = "record: " + *error + "; the video is kept as " + capture->temporary;
        capture->temporary.clear();
        return false;
    }
    *error = "record: " + *error;
    return false;
}

// --- the encoder ---

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder()
{
    abandon();
}

const std::string& VideoEncoder::error() const
{
    return last_error;
}

std::uint64_t VideoEncoder::frames_written() const
{
    return frame_count;
}

// The format for the settings' file name and the ffmpeg program to run, once the settings,
// the output's place and the program are all found good; false with the reason in *error.
static bool check_settings(const VideoSettings& settings, const OutputFormat** chosen,
                           std::string* ffmpeg_program, std::string* error)
{
    const OutputFormat* format = nullptr;
    for (const OutputFormat& candidate : OUTPUT_FORMATS) {
        if (ends_with_nocase(settings.path, candidate.extension)) format = &candidate;
    }
    const std::size_t slash = settings.path.rfind('/');
    const std::size_t name_length =
        slash == std::string::npos ? settings.path.size() : settings.path.size() - slash - 1;
    if (!format || name_length <= std::strlen(format->extension)) {
        *error = "record: cannot tell the video format of '" + settings.path +
                 "': give a name ending in .mkv (lossless), .mp4 or .webm";
        return false;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width > VIDEO_MAX_SIDE ||
        settings.height > VIDEO_MAX_SIDE) {
        *error = "record: the video size " + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height) + " is out of range (2 to " +
                 std::to_string(VIDEO_MAX_SIDE) + " on each side)";
        return false;
    }
    if (format->even_size && (settings.width % 2 || settings.height % 2)) {
        *error = "record: a " + std::string(format->extension + 1) + " video needs an " +
                 "even width and height, not " + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height);
        return false;
    }
    *ffmpeg_program = find_ffmpeg();
    if (ffmpeg_program->empty()) {
        *error = "record: ffmpeg is not installed (no ffmpeg on the PATH); install the "
                 "Debian package ffmpeg: apt-get install ffmpeg";
        return false;
    }
    std::string reason;
    if (!output_file_check(settings.path, settings.force, &reason)) {
        *error = "record: " + reason;
        return false;
    }
    *chosen = format;
    return true;
}

bool VideoEncoder::check(const VideoSettings& settings)
{
    last_error.clear();
    const OutputFormat* format = nullptr;
    std::string ffmpeg_program;
    return check_settings(settings, &format, &ffmpeg_program, &last_error);
}

bool VideoEncoder::start(const VideoSettings& settings)
{
    abandon();
    last_error.clear();
    frame_count = 0;
    have_refresh = false;

    const OutputFormat* format = nullptr;
    std::string ffmpeg_program;
    if (!check_settings(settings, &format, &ffmpeg_program, &last_error)) return false;
    auto next = std::make_unique<Capture>();
    next->path = settings.path;
    next->force = settings.force;
    next->width = settings.width;
    next->height = settings.height;
    next->stall_limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(settings.stall_seconds));
    // Hidden, beside the output (same file system, so the final rename is atomic), and ours
    // alone: ffmpeg writes over the empty file.
    std::string reason;
    std::FILE* placeholder = output_file_create(settings.path, settings.force,
                                                &next->temporary, &reason);
    if (!placeholder) {
        last_error = "record: " + reason;
        return false;
    }
    std::fclose(placeholder);

    next->ffmpeg_stderr = std::tmpfile();
    if (!next->ffmpeg_stderr) {
        last_error = "record: cannot make a temporary file for ffmpeg's messages: " +
                     output_file_errno_text(errno);
        delete_capture(next.get());
        return false;
    }
    fcntl(fileno(next->ffmpeg_stderr), F_SETFD, FD_CLOEXEC);

    int video_read = -1, audio_read = -1;
    if (!make_pipe(&video_read, &next->video_fd)) {
        last_error = "record: cannot make a pipe to ffmpeg: " + output_file_errno_text(errno);
        delete_capture(next.get());
        return false;
    }
    if (!make_pipe(&audio_read, &next->audio_fd)) {
        last_error = "record: cannot make a pipe to ffmpeg: " + output_file_errno_text(errno);
        close(video_read);
        close(next->video_fd);
        delete_capture(next.get());
        return false;
    }
    // A larger pipe lets ffmpeg take a whole frame at once; the default still works.
    fcntl(next->video_fd, F_SETPIPE_SZ, VIDEO_PIPE_BYTES);

    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    const std::string rate = std::to_string(VGA_REFRESH_RATE_NUMERATOR) + "/" +
                             std::to_string(VGA_REFRESH_RATE_DENOMINATOR);
    const std::string sound_rate = std::to_string(AUDIO_RATE_HZ);
    const std::string video_input = "pipe:" + std::to_string(CHILD_VIDEO_FD);
    const std::string audio_input = "pipe:" + std::to_string(CHILD_AUDIO_FD);
    // The file: protocol takes the rest as a plain path, whatever its first character.
    const std::string output = "file:" + next->temporary;
    // Both raw inputs are described in full, so ffmpeg need not read ahead to probe them.
    std::vector<const char*> arguments = {
        "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size.c_str(),
        "-framerate", rate.c_str(), "-i", video_input.c_str(),
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "s16le", "-ar", sound_rate.c_str(), "-ac", "2", "-i", audio_input.c_str(),
        "-map", "0:v:0", "-map", "1:a:0"};
    arguments.insert(arguments.end(), format->codec_arguments.begin(),
                     format->codec_arguments.end());
    arguments.insert(arguments.end(), {"-f", format->muxer, "-y", output.c_str(), nullptr});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(next->ffmpeg_stderr), 2);
    posix_spawn_file_actions_adddup2(&actions, video_read, CHILD_VIDEO_FD);
    posix_spawn_file_actions_adddup2(&actions, audio_read, CHILD_AUDIO_FD);
    // Its own process group: Ctrl+C in the terminal reaches us, and we end the video
    // properly, instead of cutting ffmpeg off mid-file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, number);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);
    const int spawned = posix_spawn(&next->ffmpeg, ffmpeg_program.c_str(), &actions, &attributes,
                                    const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(video_read);
    close(audio_read);
    if (spawned != 0) {
        next->ffmpeg = -1;
        last_error = "record: cannot start " + ffmpeg_program + ": " +
                     output_file_errno_text(spawned);
        close(next->video_fd);
        close(next->audio_fd);
        delete_capture(next.get());
        return false;
    }

    host_interrupts_watch_group(next->ffmpeg);
    next->last_progress = Clock::now();
    next->writers_running = 2;
    {
        const InterruptsBlocked blocked;
        next->video_writer = std::thread(write_frames, next.get());
        next->audio_writer = std::thread(write_sound, next.get());
    }
    capture = std::move(next);
    return true;
}

bool VideoEncoder::write_frame(const std::uint32_t* argb, int width, int height)
{
    have_refresh = false;
    if (!capture) {
        if (last_error.empty()) last_error = "record: no capture is running";
        return false;
    }
    if (!argb || width < 1 || height < 1 || width > VIDEO_MAX_SIDE || height > VIDEO_MAX_SIDE) {
        last_error = "record: a frame of " + std::to_string(width) + "x" +
                     std::to_string(height) + " cannot be recorded";
        return false;
    }
    Capture& c = *capture;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const std::size_t source_bytes = pixels * sizeof(std::uint32_t);
    const bool repeat = c.last_source && width == c.last_source->width &&
                        height == c.last_source->height &&
                        std::memcmp(argb, c.last_source->argb.data(), source_bytes) == 0;
    if (!repeat) {
        auto source = std::make_shared<SourceFrame>();
        source->width = width;
        source->height = height;
        source->argb.assign(argb, argb + pixels);
        c.last_source = std::move(source);
    }
    return queue_frame(repeat, source_bytes);
}

// Queues c.last_source once more, new (its bytes count against the limit) or a repeat.
bool VideoEncoder::queue_frame(bool repeat, std::size_t source_bytes)
{
    Capture& c = *capture;
    std::unique_lock<std::mutex> guard(c.lock);
    wait_while_ffmpeg_reads(&c, guard, [&c, repeat, source_bytes] {
        const bool room = c.frame_queue.size() < MAX_QUEUED_FRAMES &&
                          (repeat || c.frame_queue.empty() ||
                           c.frame_queued_bytes + source_bytes <= MAX_QUEUED_FRAME_BYTES);
        return room || c.broken;
    });
    if (c.broken) {
        guard.unlock();
        finish();
        return false;
    }
    c.frame_queue.push_back(QueuedFrame{c.last_source, !repeat});
    if (!repeat) c.frame_queued_bytes += source_bytes;
    c.changed.notify_all();
    ++frame_count;
    return true;
}

bool VideoEncoder::write_refresh(const RefreshPicture& picture)
{
    if (capture && capture->last_source && have_refresh &&
        host_refresh_repeats(picture, last_refresh)) {
        last_refresh = picture.number;
        return queue_frame(true, 0);
    }
    int width = 0, height = 0;
    host_refresh_size(picture, &width, &height);
    refresh_argb.resize(static_cast<std::size_t>(width) * height);
    host_refresh_to_argb(picture, refresh_argb.data());
    const bool written = write_frame(refresh_argb.data(), width, height);
    have_refresh = written;
    last_refresh = picture.number;
    return written;
}

bool VideoEncoder::write_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    if (!capture) {
        if (last_error.empty()) last_error = "record: no capture is running";
        return false;
    }
    if (frames == 0) return true;
    if (!stereo) {
        last_error = "record: no sound given";
        return false;
    }
    Capture& c = *capture;
    std::unique_lock<std::mutex> guard(c.lock);
    wait_while_ffmpeg_reads(&c, guard, [&c] {
        return c.sound_queued_bytes < MAX_QUEUED_SOUND_BYTES || c.broken;
    });
    if (c.broken) {
        guard.unlock();
        finish();
        return false;
    }
    c.sound_queue.emplace_back(stereo, stereo + static_cast<std::size_t>(frames) * 2);
    c.sound_queued_bytes += static_cast<std::size_t>(frames) * 2 * sizeof(std::int16_t);
    c.changed.notify_all();
    return true;
}

bool VideoEncoder::finish()
{
    if (!capture) {
        if (last_error.empty()) last_error = "record: no capture is running";
        return false;
    }
    std::unique_ptr<Capture> done = std::move(capture);
    const bool broken_before = done->broken;
    const int status = stop_capture(done.get(), false);
    const bool ffmpeg_ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ffmpeg_ok || broken_before || done->broken) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g s",
                      std::chrono::duration<double>(done->stall_limit).count());
        if (done->stalled) {
            last_error = std::string("record: ffmpeg stopped reading: it took nothing for ") +
                         seconds + stderr_tail(done->ffmpeg_stderr);
        } else if (done->hung) {
            last_error = std::string("record: ffmpeg did not finish the video: it wrote "
                                     "nothing for ") + seconds + " after the end" +
                         stderr_tail(done->ffmpeg_stderr);
        } else if (status == -1) {
            last_error = "record: lost track of ffmpeg: " + output_file_errno_text(errno);
        } else if (ffmpeg_ok) {
            last_error = "record: ffmpeg stopped reading before the end of the video";
        } else {
            last_error = "record: ffmpeg failed (" + exit_text(status) + ")" +
                         stderr_tail(done->ffmpeg_stderr);
        }
        delete_capture(done.get());
        return false;
    }
    if (!publish(done.get(), &last_error)) {
        delete_capture(done.get());
        return false;
    }
    done->temporary.clear();
    delete_capture(done.get());
    return true;
}

void VideoEncoder::abandon()
{
    if (!capture) return;
    std::unique_ptr<Capture> done = std::move(capture);
    stop_capture(done.get(), true);
    delete_capture(done.get());
}
