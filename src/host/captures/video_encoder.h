// video_encoder.h - video capture through FFmpeg's libraries: refreshes and sound encoded in
// the process.
#pragma once

#include "pc/host.h"
#include "pc/vga_timing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A 320 x 200 picture fills a 4:3 frame with every pixel exactly 5 x 6.
constexpr int VIDEO_DEFAULT_WIDTH = 1600;
constexpr int VIDEO_DEFAULT_HEIGHT = 1200;
constexpr int VIDEO_MAX_SIDE = 8192;

struct VideoSettings {
    std::string path;       // .mkv (lossless), .mp4 (H.264) or .webm (VP9)
    int width = VIDEO_DEFAULT_WIDTH;
    int height = VIDEO_DEFAULT_HEIGHT;
    bool force = false;     // replace a file already there
    // Every refresh a frame of its own, at a constant rate. Otherwise a refresh that repeats
    // the one before adds no frame: the frame before lasts longer, and each frame carries the
    // time of its refresh, so that a player shows the same picture at the same moment.
    bool every_refresh = false;
};

// A class where the rest of the hosts use records and host_ functions: it owns the encoders,
// the muxer and the file they write, and must close them when it goes.
//
// One capture: the video is written to a temporary file beside the output, which takes the
// output's name only once the video is complete. Failures return false and leave their
// reason, one line starting "record: ", in error(); the caller prints it. After a failure the
// capture is over and its temporary file deleted, except for a complete video whose name was
// taken meanwhile: it is kept beside, and error() says where.
class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();  // a capture still running is abandoned
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Checks the settings and the output's place; makes nothing.
    bool check(const VideoSettings& settings);
    // Checks as check() does, then opens the encoders and the file.
    bool start(const VideoSettings& settings);
    // One refresh: ARGB8888 pixels of any size up to VIDEO_MAX_SIDE, row by row, scaled to
    // the video's size. A picture equal to the one before costs a comparison.
    bool write_frame(const std::uint32_t* argb, int width, int height);
    // What a refresh shows (host_refresh_to_argb), as one refresh. A refresh that repeats
    // the one before it (host_refresh_repeats) is not even drawn.
    bool write_refresh(const RefreshPicture& picture);
    // Sound: interleaved stereo 16-bit frames at AUDIO_RATE_HZ, in step with the refreshes.
    bool write_audio(const std::int16_t* stereo, std::uint32_t frames);
    // Ends both streams, closes the file and gives it its name.
    bool finish();
    // Ends both streams and closes the file, which keeps its temporary name, in *temporary:
    // the caller names it (host_settle_capture) or discards it.
    bool finish_unpublished(std::string* temporary);
    // Closes everything and deletes what was written.
    void abandon();

    const std::string& error() const;
    std::uint64_t refreshes_written() const;  // refreshes given, repeats included
    std::uint64_t frames_encoded() const;     // pictures the video holds

    struct Capture;  // the encoders, the muxer and the file

private:
    bool write_repeat();
    bool fail(const std::string& reason);
    std::unique_ptr<Capture> take_capture();

    std::unique_ptr<Capture> capture;
    std::string last_error;
    std::uint64_t refresh_count = 0, frame_count = 0;  // of the last capture, once it ended
    std::vector<std::uint32_t> refresh_argb;
    std::vector<std::uint32_t> last_argb;  // the last picture given, to notice repeats
    int last_width = 0, last_height = 0;
    bool have_refresh = false;  // the last picture was a refresh, numbered last_refresh
    std::uint64_t last_refresh = 0;
};
