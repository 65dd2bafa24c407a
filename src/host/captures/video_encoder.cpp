// video_encoder.cpp - encodes captures with FFmpeg's libraries in the process: each refresh
// scaled straight into the encoder's picture, the sound resampled to what its codec takes,
// both muxed into a file under a temporary name.
#include "host/captures/video_encoder.h"

#include "file/output_file.h"
#include "host/captures/interrupts.h"
#include "host/captures/settled_capture.h"
#include "host/picture.h"
#include "host/scale.h"

#include <cctype>
#include <cerrno>
#include <cstring>


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

constexpr AVRational REFRESH_PERIOD = {static_cast<int>(VGA_REFRESH_RATE_DENOMINATOR),
                                       static_cast<int>(VGA_REFRESH_RATE_NUMERATOR)};
constexpr AVRational REFRESH_RATE = {static_cast<int>(VGA_REFRESH_RATE_NUMERATOR),
                                     static_cast<int>(VGA_REFRESH_RATE_DENOMINATOR)};
constexpr int SOUND_CHANNELS = 2;
// Sound frames a packet, for a codec that takes any number.
constexpr int ANY_SOUND_FRAME_SIZE = 4096;

struct CodecOption {
    const char* name;
    const char* value;
};

struct OutputFormat {
    const char* extension;
    const char* muxer;
    bool yuv420;  // 4:2:0, which needs even sides; otherwise RGB
    const char* video_codec;
    std::vector<CodecOption> video_options;
    const char* audio_codec;
    int sound_rate_hz;        // 0: the machine's own
    std::int64_t sound_bits;  // a second; 0 for lossless
    std::vector<CodecOption> muxer_options;
};

// Threads: x264 encodes frames in flight on threads of its own (3 on two processors), libvpx
// splits each frame into tiles (4 across at 1600 wide) and rows, one thread a processor; both
// are asked as FFmpeg's program asks them (open_video). The presets are the fastest: slower
// ones cost 2 to 3 times the time for a smaller file, and the quality is set by qp or CRF
// alone.
static const OutputFormat OUTPUT_FORMATS[] = {
    // Lossless: H.264 in RGB at qp 0 keeps every pixel exact. Matroska's checksums of its
    // parts are left out: nothing reads them, and they cost a pass over the whole file.
    {".mkv", "matroska", false, "libx264rgb", {{"preset", "ultrafast"}, {"qp", "0"}}, "flac", 0,
     0, {{"write_crc32", "0"}}},
    // What video sites take.
    {".mp4", "mp4", true, "libx264", {{"preset", "ultrafast"}, {"crf", "18"}}, "aac", 48000,
     192000, {{"movflags", "+faststart"}}},
    {".webm", "webm", true, "libvpx-vp9",
     // Realtime never looks ahead; without lag-in-frames 0 it still holds 25 frames' room.
     {{"crf", "30"}, {"b", "0"}, {"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"},
      {"lag-in-frames", "0"}},
     "libopus", 48000, 160000, {}},
};

// --- one capture ---

struct VideoEncoder::Capture {
    std::string path;       // the output's name
    std::string temporary;  // where the video is written until it is complete
    bool force = false;
    bool every_refresh = false;
    const OutputFormat* format = nullptr;
    int width = 0, height = 0;

    AVFormatContext* muxer = nullptr;
    bool header_written = false;
    AVCodecContext* video = nullptr;
    AVStream* video_stream = nullptr;
    AVFrame* picture = nullptr;          // the encoder's picture, scaled into
    std::int64_t refreshes = 0;          // given so far, repeats included
    std::int64_t picture_refresh = -1;   // the refresh the picture was last sent for
    std::uint64_t frames = 0;            // pictures sent

    AVCodecContext* audio = nullptr;
    AVStream* audio_stream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* waiting_sound = nullptr;  // converted, short of a codec frame
    AVFrame* sound = nullptr;
    std::int64_t sound_frames_sent = 0;
    std::vector<std::uint8_t*> converted;  // one buffer a plane, converted_capacity frames
    int converted_capacity = 0;

    AVPacket* packet = nullptr;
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

static std::string av_text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

static void free_converted(VideoEncoder::Capture* capture)
{
    if (!capture->converted.empty()) av_freep(&capture->converted[0]);
    capture->converted.clear();
    capture->converted_capacity = 0;
}

// Frees everything but the temporary file.
static void close_capture(VideoEncoder::Capture* capture)
{
    if (capture->muxer) {
        if (capture->muxer->pb) avio_closep(&capture->muxer->pb);
        avformat_free_context(capture->muxer);
        capture->muxer = nullptr;
    }
    avcodec_free_context(&capture->video);
    avcodec_free_context(&capture->audio);
    av_frame_free(&capture->picture);
    av_frame_free(&capture->sound);
    av_packet_free(&capture->packet);
    swr_free(&capture->resampler);
    if (capture->waiting_sound) av_audio_fifo_free(capture->waiting_sound);
    capture->waiting_sound = nullptr;
    free_converted(capture);
}

static void delete_capture(VideoEncoder::Capture* capture)
{
    close_capture(capture);
    if (!capture->temporary.empty()) output_file_discard(capture->temporary);
    capture->temporary.clear();
}

static bool set_options(void* object, const std::vector<CodecOption>& options,
                        std::string* error)
{
    for (const CodecOption& option : options) {
        const int result = av_opt_set(object, option.name, option.value, AV_OPT_SEARCH_CHILDREN);
        if (result < 0) {
            *error = std::string("cannot set ") + option.name + " to " + option.value + ": " +
                     av_text(result);
            return false;
        }
    }
    return true;
}

static const AVCodec* find_encoder(const char* name, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        *error = std::string("FFmpeg's libraries here have no ") + name +
                 " encoder; Debian's libavcodec has it";
    }
    return codec;
}

static bool open_video(VideoEncoder::Capture* c, std::string* error)
{
    const AVCodec* codec = find_encoder(c->format->video_codec, error);
    if (!codec) return false;
    c->video = avcodec_alloc_context3(codec);
    c->video_stream = avformat_new_stream(c->muxer, nullptr);
    c->picture = av_frame_alloc();
    if (!c->video || !c->video_stream || !c->picture) {
        *error = "out of memory for the video encoder";
        return false;
    }
    AVCodecContext* video = c->video;
    video->width = c->width;
    video->height = c->height;
    video->time_base = REFRESH_PERIOD;
    video->framerate = REFRESH_RATE;
    video->sample_aspect_ratio = {1, 1};
    if (c->format->yuv420) {
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
    } else {
        video->pix_fmt = AV_PIX_FMT_RGB24;
    }
    if (c->muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (!set_options(video, c->format->video_options, error)) return false;
    // Threads as FFmpeg's program asks for them when none are given: "auto", which libvpx
    // takes as one a processor and x264 as its own choice (frames in flight, lookahead). The
    // context's default is one.
    AVDictionary* open_options = nullptr;
    av_dict_set(&open_options, "threads", "auto", 0);
    int result = avcodec_open2(video, codec, &open_options);
    av_dict_free(&open_options);
    if (result < 0) {
        *error = std::string("cannot open the ") + codec->name + " encoder: " + av_text(result);
        return false;
    }
    result = avcodec_parameters_from_context(c->video_stream->codecpar, video);
    c->video_stream->time_base = REFRESH_PERIOD;
    c->video_stream->avg_frame_rate = REFRESH_RATE;
    c->video_stream->r_frame_rate = REFRESH_RATE;
    c->picture->format = video->pix_fmt;
    c->picture->width = c->width;
    c->picture->height = c->height;
    if (result >= 0) result = av_frame_get_buffer(c->picture, 0);
    if (result < 0) {
        *error = "cannot make the video's picture: " + av_text(result);
        return false;
    }
    return true;
}

static bool open_audio(VideoEncoder::Capture* c, std::string* error)
{
    const AVCodec* codec = find_encoder(c->format->audio_codec, error);
    if (!codec) return false;
    c->audio = avcodec_alloc_context3(codec);
    c->audio_stream = avformat_new_stream(c->muxer, nullptr);
    c->sound = av_frame_alloc();
    if (!c->audio || !c->audio_stream || !c->sound) {
        *error = "out of memory for the sound encoder";
        return false;
    }
    AVCodecContext* audio = c->audio;
    audio->sample_rate = c->format->sound_rate_hz ? c->format->sound_rate_hz
                                                 : static_cast<int>(AUDIO_RATE_HZ);
    audio->time_base = {1, audio->sample_rate};
    audio->bit_rate = c->format->sound_bits;
    av_channel_layout_default(&audio->ch_layout, SOUND_CHANNELS);
    // 16-bit where the codec takes it, so that a lossless one keeps every sample.
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* format = codec->sample_fmts; format && *format >= 0; ++format) {
        if (*format == AV_SAMPLE_FMT_S16) audio->sample_fmt = AV_SAMPLE_FMT_S16;
    }
    if (c->muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int result = avcodec_open2(audio, codec, nullptr);
    if (result < 0) {
        *error = std::string("cannot open the ") + codec->name + " encoder: " + av_text(result);
        return false;
    }
    result = avcodec_parameters_from_context(c->audio_stream->codecpar, audio);
    c->audio_stream->time_base = audio->time_base;
    AVChannelLayout machine_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (result >= 0) {
        result = swr_alloc_set_opts2(&c->resampler, &audio->ch_layout, audio->sample_fmt,
                                     audio->sample_rate, &machine_layout, AV_SAMPLE_FMT_S16,
                                     static_cast<int>(AUDIO_RATE_HZ), 0, nullptr);
    }
    if (result >= 0) result = swr_init(c->resampler);
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : ANY_SOUND_FRAME_SIZE;
    c->sound->format = audio->sample_fmt;
    c->sound->sample_rate = audio->sample_rate;
    c->sound->nb_samples = frame_size;
    if (result >= 0) result = av_channel_layout_copy(&c->sound->ch_layout, &audio->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(c->sound, 0);
    if (result >= 0) {
        c->waiting_sound = av_audio_fifo_alloc(audio->sample_fmt, SOUND_CHANNELS, frame_size * 2);
        if (!c->waiting_sound) result = AVERROR(ENOMEM);
    }
    if (result < 0) {
        *error = "cannot prepare the sound for " + std::string(codec->name) + ": " +
                 av_text(result);
        return false;
    }
    return true;
}

// Hands a frame (null at the end) to an encoder and muxes every packet it has ready.
static bool encode(VideoEncoder::Capture* c, AVCodecContext* codec, AVStream* stream,
                   const AVFrame* frame, std::string* error)
{
    // An encoder may start its threads on its first frame; they write no files, so signals
    // go to this thread.
    const InterruptsBlocked blocked;
    int result = avcodec_send_frame(codec, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(codec, c->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) break;
        av_packet_rescale_ts(c->packet, codec->time_base, stream->time_base);
        c->packet->stream_index = stream->index;
        result = av_interleaved_write_frame(c->muxer, c->packet);
        if (result < 0) {
            *error = "cannot write " + c->path + ": " + av_text(result);
            return false;
        }
    }
    *error = std::string("the ") + codec->codec->name + " encoder failed: " + av_text(result);
    return false;
}

static bool send_picture(VideoEncoder::Capture* c, std::string* error)
{
    c->picture->pts = c->refreshes;
    c->picture_refresh = c->refreshes;
    ++c->frames;
    return encode(c, c->video, c->video_stream, c->picture, error);
}

// Sends the converted sound waiting, in the codec's frames; a last short one when ending.
static bool send_sound(VideoEncoder::Capture* c, bool ending, std::string* error)
{
    const int frame_size = c->audio->frame_size > 0 ? c->audio->frame_size
                                                    : ANY_SOUND_FRAME_SIZE;
    for (;;) {
        const int waiting = av_audio_fifo_size(c->waiting_sound);
        if (waiting == 0 || (waiting < frame_size && !ending)) return true;
        const int count = waiting < frame_size ? waiting : frame_size;
        const int result = av_frame_make_writable(c->sound);
        if (result < 0) {
            *error = "cannot prepare the sound: " + av_text(result);
            return false;
        }
        c->sound->nb_samples = count;
        av_audio_fifo_read(c->waiting_sound, reinterpret_cast<void**>(c->sound->data), count);
        c->sound->pts = c->sound_frames_sent;
        c->sound_frames_sent += count;
        if (!encode(c, c->audio, c->audio_stream, c->sound, error)) return false;
    }
}

// Converts sound for the codec (frames may be 0 to drain the resampler) and sends whole
// codec frames.
static bool convert_sound(VideoEncoder::Capture* c, const std::int16_t* stereo,
                          std::uint32_t frames, std::string* error)
{
    const int room = swr_get_out_samples(c->resampler, static_cast<int>(frames));
    if (room <= 0 && !stereo) return send_sound(c, false, error);  // nothing held back
    if (room > c->converted_capacity) {
        free_converted(c);
        c->converted.resize(SOUND_CHANNELS);
        const int result = av_samples_alloc(c->converted.data(), nullptr, SOUND_CHANNELS, room,
                                            c->audio->sample_fmt, 0);
        if (result < 0) {
            c->converted.clear();
            *error = "out of memory for the sound";
            return false;
        }
        c->converted_capacity = room;
    }
    const std::uint8_t* input = reinterpret_cast<const std::uint8_t*>(stereo);
    const int got = swr_convert(c->resampler, c->converted.data(), c->converted_capacity,
                                stereo ? &input : nullptr, static_cast<int>(frames));
    if (got < 0 ||
        (got > 0 && av_audio_fifo_write(c->waiting_sound,
                                        reinterpret_cast<void**>(c->converted.data()), got) < got)) {
        *error = "cannot convert the sound: " + av_text(got < 0 ? got : AVERROR(ENOMEM));
        return false;
    }
    return send_sound(c, false, error);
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

std::uint64_t VideoEncoder::refreshes_written() const
{
    return capture ? static_cast<std::uint64_t>(capture->refreshes) : refresh_count;
}

std::uint64_t VideoEncoder::frames_encoded() const
{
    return capture ? capture->frames : frame_count;
}

// The capture, ending: what it wrote is still counted.
std::unique_ptr<VideoEncoder::Capture> VideoEncoder::take_capture()
{
    refresh_count = static_cast<std::uint64_t>(capture->refreshes);
    frame_count = capture->frames;
    return std::move(capture);
}

// Ends the capture with a reason: everything is closed and the temporary file deleted.
bool VideoEncoder::fail(const std::string& reason)
{
    last_error = "record: " + reason;
    abandon();
    return false;
}

// The format for the settings' file name, once the settings and the output's place are found
// good; null with the reason in *error.
static const OutputFormat* check_settings(const VideoSettings& settings, std::string* error)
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
        return nullptr;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width > VIDEO_MAX_SIDE ||
        settings.height > VIDEO_MAX_SIDE) {
        *error = "record: the video size " + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height) + " is out of range (2 to " +
                 std::to_string(VIDEO_MAX_SIDE) + " on each side)";
        return nullptr;
    }
    if (format->yuv420 && (settings.width % 2 || settings.height % 2)) {
        *error = "record: a " + std::string(format->extension + 1) + " video needs an " +
                 "even width and height, not " + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height);
        return nullptr;
    }
    std::string reason;
    if (!output_file_check(settings.path, settings.force, &reason)) {
        *error = "record: " + reason;
        return nullptr;
    }
    return format;
}

bool VideoEncoder::check(const VideoSettings& settings)
{
    last_error.clear();
    return check_settings(settings, &last_error) != nullptr;
}

bool VideoEncoder::start(const VideoSettings& settings)
{
    abandon();
    last_error.clear();
    refresh_count = frame_count = 0;
    have_refresh = false;
    last_argb.clear();
    const OutputFormat* format = check_settings(settings, &last_error);
    if (!format) return false;

    auto next = std::make_unique<Capture>();
    next->path = settings.path;
    next->force = settings.force;
    next->every_refresh = settings.every_refresh;
    next->format = format;
    next->width = settings.width;
    next->height = settings.height;
    // Hidden, beside the output (same file system, so the final rename is atomic), and ours
    // alone: the muxer writes over the empty file.
    std::string reason;
    std::FILE* placeholder = output_file_create(settings.path, settings.force,
                                                &next->temporary, &reason);
    if (!placeholder) {
        last_error = "record: " + reason;
        return false;
    }
    std::fclose(placeholder);
    capture = std::move(next);
    Capture* c = capture.get();

    av_log_set_level(AV_LOG_QUIET);  // every failure is reported here, in one line
    // The file: protocol takes the rest as a plain path, whatever its first character.
    const std::string url = "file:" + c->temporary;
    int result = avformat_alloc_output_context2(&c->muxer, nullptr, format->muxer, url.c_str());
    if (result < 0 || !c->muxer) return fail("cannot make a " + std::string(format->muxer) +
                                             " file: " + av_text(result));
    c->packet = av_packet_alloc();
    if (!c->packet) return fail("out of memory for the video");
    {
        const InterruptsBlocked blocked;  // as in encode()
        if (!open_video(c, &reason) || !open_audio(c, &reason)) return fail(reason);
    }
    result = avio_open2(&c->muxer->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (result < 0) return fail("cannot write " + c->path + ": " + av_text(result));
    if (!set_options(c->muxer->priv_data, format->muxer_options, &reason)) return fail(reason);
    result = avformat_write_header(c->muxer, nullptr);
    if (result < 0) return fail("cannot write " + c->path + ": " + av_text(result));
    c->header_written = true;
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
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (capture->picture_refresh >= 0 && width == last_width && height == last_height &&
        std::memcmp(argb, last_argb.data(), pixels * sizeof(std::uint32_t)) == 0) {
        return write_repeat();
    }
    last_argb.assign(argb, argb + pixels);
    last_width = width;
    last_height = height;

    Capture& c = *capture;
    // The encoder may still hold the last picture; then this one gets a buffer of its own.
    const int result = av_frame_make_writable(c.picture);
    if (result < 0) return fail("cannot make the video's picture: " + av_text(result));
    if (c.format->yuv420) {
        YuvPlanes planes{};
        for (int i = 0; i < 3; ++i) {
            planes.plane[i] = c.picture->data[i];
            planes.stride[i] = static_cast<std::size_t>(c.picture->linesize[i]);
        }
        host_scale_argb_to_yuv420(argb, width, height, planes, c.width, c.height);
    } else {
        host_scale_argb_to_rgb(argb, width, height, c.picture->data[0], c.width, c.height,
                               static_cast<std::size_t>(c.picture->linesize[0]));
    }
    std::string reason;
    if (!send_picture(&c, &reason)) return fail(reason);
    ++c.refreshes;
    return true;
}

// The picture again: a frame of its own at a constant rate, otherwise only a longer showing.
bool VideoEncoder::write_repeat()
{
    Capture& c = *capture;
    std::string reason;
    if (c.every_refresh && !send_picture(&c, &reason)) return fail(reason);
    ++c.refreshes;
    return true;
}

bool VideoEncoder::write_refresh(const RefreshPicture& picture)
{
    if (capture && capture->picture_refresh >= 0 && have_refresh &&
        host_refresh_repeats(picture, last_refresh)) {
        last_refresh = picture.number;
        return write_repeat();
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
    std::string reason;
    if (!convert_sound(capture.get(), stereo, frames, &reason)) return fail(reason);
    return true;
}

bool VideoEncoder::finish()
{
    std::string temporary;
    const std::string path = capture ? capture->path : "";
    const bool force = capture && capture->force;
    if (!finish_unpublished(&temporary)) return false;
    CaptureOutcome outcome;
    outcome.whole = true;
    outcome.replace = force;
    outcome.seconds = static_cast<double>(refresh_count) * VGA_REFRESH_RATE_DENOMINATOR /
                      VGA_REFRESH_RATE_NUMERATOR;
    std::string line;
    if (host_settle_capture(temporary, path, outcome, "the video", &line)) return true;
    last_error = "record: " + line;
    return false;
}

bool VideoEncoder::finish_unpublished(std::string* temporary)
{
    if (!capture) {
        if (last_error.empty()) last_error = "record: no capture is running";
        return false;
    }
    Capture* c = capture.get();
    std::string reason;
    // The last refreshes repeated the last picture: it is shown once more at the last one,
    // so that the video lasts to the end of the show.
    if (c->picture_refresh >= 0 && c->picture_refresh < c->refreshes - 1) {
        --c->refreshes;
        const bool sent = send_picture(c, &reason);
        ++c->refreshes;
        if (!sent) return fail(reason);
    }
    if (!encode(c, c->video, c->video_stream, nullptr, &reason) ||
        !convert_sound(c, nullptr, 0, &reason) || !send_sound(c, true, &reason) ||
        !encode(c, c->audio, c->audio_stream, nullptr, &reason)) {
        return fail(reason);
    }
    int result = av_write_trailer(c->muxer);
    if (result < 0) return fail("cannot write " + c->path + ": " + av_text(result));
    result = avio_closep(&c->muxer->pb);
    if (result < 0) return fail("cannot write " + c->path + ": " + av_text(result));
    std::unique_ptr<Capture> done = take_capture();
    close_capture(done.get());
    *temporary = done->temporary;
    return true;
}

void VideoEncoder::abandon()
{
    if (!capture) return;
    std::unique_ptr<Capture> done = take_capture();
    delete_capture(done.get());
}
