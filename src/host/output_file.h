// output_file.h - files and folders the hosts write: checked before the show, written
// through temporary names so that a reader never sees half a file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A frame folder, before anything is written: a missing one is created (with its parents);
// one that holds frame-*.png files is output of an earlier run, refused unless force, and
// with force its frame-NNNNNN.png files are removed so that the folder ends up holding one
// run; then a file is created in it and removed, to prove it can be written.
// On failure, false and one line naming the folder and the reason in *error.
bool host_prepare_frame_folder(const std::string& folder, bool force, std::string* error);

// A new file for path, created beside it under a hidden temporary name and opened for
// writing; an existing path is refused unless force, and one that is not a regular file (a
// device, a pipe) always. Returns nullptr and the reason in *error on failure; otherwise the
// temporary's name is in *temporary_path.
std::FILE* host_create_output(const std::string& path, bool force, std::string* temporary_path,
                              std::string* error);

// Gives a finished temporary file its final name. Without force an existing path is never
// replaced: that is an error, and the temporary is left for the caller to remove.
bool host_publish_output(const std::string& temporary_path, const std::string& path,
                         bool force, std::string* error);

// Writes size bytes to path as host_create_output and host_publish_output do; on failure
// nothing is left behind but what was at path before.
bool host_write_output(const std::string& path, const void* data, std::size_t size, bool force,
                       std::string* error);

// Writes all size bytes to fd, again after an interruption; false with errno set when the
// file or pipe refuses.
bool host_write_all(int fd, const void* data, std::size_t size);

// The reason for errno's current value, as strerror gives it.
std::string host_errno_text(int error_number);
