// video_encoder.h - video capture through the ffmpeg command: refreshes and sound piped in.
#pragma once

#include "pc/host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The VGA's refresh rate, exactly: the 25.175 MHz dot clock over 800 x 449 dots a refresh.
constexpr std::uint32_t VGA_REFRESH_RATE_NUMERATOR = 25175000;
constexpr std::uint32_t VGA_REFRESH_RATE_DENOMINATOR = 359200;

// A 320 x 200 picture fills a 4:3 frame with every pixel exactly 5 x 6.
constexpr int VIDEO_DEFAULT_WIDTH = 1600;
constexpr int VIDEO_DEFAULT_HEIGHT = 1200;
constexpr int VIDEO_MAX_SIDE = 8192;
// An ffmpeg that takes no input (or, after the end, writes nothing) for this long has
// stopped: the capture fails rather than wait for ever.
constexpr double VIDEO_STALL_SECONDS = 30;

struct VideoSettings {
    std::string path;       // .mkv (lossless), .mp4 (H.264) or .webm (VP9)
    int width = VIDEO_DEFAULT_WIDTH;
    int height = VIDEO_DEFAULT_HEIGHT;
    bool force = false;     // replace a file already there
    double stall_seconds = VIDEO_STALL_SECONDS;
};

// A class where the rest of the hosts use records and host_ functions: it owns ffmpeg's
// process and its writer threads, and must stop them when it goes.
//
// One capture: ffmpeg runs from start to finish, writing to a temporary file beside the
// output, which takes the output's name only once the video is complete. Failures return
// false and leave their reason, one or a few lines starting "record: ", in error(); the
// caller prints it. After a failure the capture is over and its temporary file deleted,
// except for a complete video whose name was taken meanwhile: error() says where it is.
class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();  // a capture still running is abandoned
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Checks the settings, the output's place and the ffmpeg command; starts nothing.
    bool check(const VideoSettings& settings);
    // Checks as check() does, then starts ffmpeg.
    bool start(const VideoSettings& settings);
    // One video frame: ARGB8888 pixels of any size up to VIDEO_MAX_SIDE, row by row, scaled
    // to the video's size. A frame equal to the one before costs a comparison.
    bool write_frame(const std::uint32_t* argb, int width, int height);
    // What a refresh shows (host_refresh_to_argb), as one frame. A refresh that repeats
    // the one before it (host_refresh_repeats) is not even drawn.
    bool write_refresh(const RefreshPicture& picture);
    // Sound: interleaved stereo 16-bit frames at AUDIO_RATE_HZ, in step with the frames.
    bool write_audio(const std::int16_t* stereo, std::uint32_t frames);
    // Ends both streams, waits for ffmpeg and gives the file its name.
    bool finish();
    // Stops ffmpeg and deletes what it wrote.
    void abandon();

    const std::string& error() const;
    std::uint64_t frames_written() const;

    struct Capture;  // the running ffmpeg, its pipes and their writer threads

private:
    bool queue_frame(bool repeat, std::size_t source_bytes);

    std::unique_ptr<Capture> capture;
    std::string last_error;
    std::vector<std::uint32_t> refresh_argb;
    std::uint64_t frame_count = 0;
    bool have_refresh = false;  // the last frame was a refresh, numbered last_refresh
    std::uint64_t last_refresh = 0;
};
