// test_video.h - videos read back with ffprobe and ffmpeg.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// ffprobe's entries for one stream ("v:0", "a:0") as comma-separated values, e.g.
// "stream=codec_name,width,height" gives "h264,640,400". Only nb_read_frames decodes the
// stream to count them; the other entries come from the container.
std::string probe(const std::filesystem::path& video, const char* stream, const char* entries);

double fraction(const std::string& text);  // "25175000/359200" as a number

// Decodes a video with ffmpeg to its standard output, options choosing what and how
// ("-map", "0:a", "-f", "s16le"), and hands take() each block.
void decode(const std::filesystem::path& video, const std::vector<std::string>& options,
            const std::function<void(const char* data, std::size_t size)>& take);
