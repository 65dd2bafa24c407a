// output_file.h - writing output files so that a reader never sees half of one: each is
// written under a hidden temporary name beside its path, synced to disk, then given its name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Every failure returns false (or nullptr, or -1) with one line in *error naming the file
// and the reason: "cannot write PATH: REASON". The temporary is ".NAME.tmp-PID-N" in the
// path's folder, created exclusively, so that nothing someone else holds is ever written to;
// for a name too long to take the mark, NAME is "~" and a hash of it.

// Whether path could be written now, without writing anything: its folder is there and is a
// folder, and the path is not a folder, not a device or pipe, and not taken unless replace.
// A symbolic link, even one that leads nowhere, is taken.
bool output_file_check(const std::string& path, bool replace, std::string* error);

// A new file for path, created under a temporary name and opened for writing; an existing
// path is refused unless replace, and one that is not a regular file (a folder, a device, a
// pipe) always. The temporary's name is in *temporary_path.
std::FILE* output_file_create(const std::string& path, bool replace, std::string* temporary_path,
                              std::string* error);

// Syncs a finished temporary file to disk and gives it its final name. Without replace an
// existing path is never replaced: that is an error, and the temporary is left for the caller
// to keep or remove (a whole capture may be worth keeping).
bool output_file_publish(const std::string& temporary_path, const std::string& path,
                         bool replace, std::string* error);

// Writes size bytes to path as output_file_create and output_file_publish do; on failure
// nothing is left behind but what was at path before.
bool output_file_write(const std::string& path, const void* data, std::size_t size,
                       bool replace, std::string* error);

// The same without the sync to disk, for the many files of a frame sequence: a sync each
// would make a capture several times slower, and one cut short by a crash is redone whole.
bool output_file_write_unsynced(const std::string& path, const void* data, std::size_t size,
                                bool replace, std::string* error);

// Opens a new temporary file for path with the usual permissions; -1 with errno set when
// none can be made. For callers that only check that a folder can be written.
int output_file_open_temporary(const std::string& path, std::string* temporary_path);

// A new hidden folder beside path, named as a temporary file would be; false with errno set.
// It is not removed by output_file_remove_temporaries: its owner keeps or removes it.
bool output_file_make_temporary_folder(const std::string& path, std::string* temporary_path);

// Removes a temporary file that will not be published.
void output_file_discard(const std::string& temporary_path);

// A temporary that stays where it is, or was given a name by its owner: a process ending at
// once no longer removes it.
void output_file_keep(const std::string& temporary_path);

// The NAME part of the temporaries for a file called name (the name itself, or its hash).
std::string output_file_temporary_name(const std::string& name);

// path with ".TAG" before its extension: "show.cut-2.21s.mkv" for "show.mkv" and
// "cut-2.21s"; the name is shortened to fit where it would not.
std::string output_file_tagged_name(const std::string& path, const std::string& tag);

// Gives a finished temporary file (synced first) or folder the tagged name beside path, or,
// when someone has that, the same with "-2", "-3" upward; never replaces anything. The name
// given in *kept_path.
bool output_file_publish_beside(const std::string& temporary_path, const std::string& path,
                                const std::string& tag, std::string* kept_path,
                                std::string* error);

// Swaps what the two names lead to, at once; false with errno set where the file system
// cannot.
bool output_file_exchange(const std::string& a, const std::string& b);

// Whether two output paths, however spelled, name the same entry of the same folder.
bool output_file_same_place(const std::string& a, const std::string& b);

// Removes every temporary file this process still holds: those not yet published or
// discarded. For a process ending at once; safe in a signal handler.
void output_file_remove_temporaries();

// A hidden temporary that an earlier run of some program of ours left behind: its path and
// the name of the file it was to become.
struct OutputLeftover {
    std::string path;
    std::string name;
};

// The temporaries in folder, ".NAME.tmp-PID-N", whose process is no longer running.
std::vector<OutputLeftover> output_file_find_leftovers(const std::string& folder);

// Whether a leftover was to become the file called name.
bool output_file_is_leftover_of(const OutputLeftover& leftover, const std::string& name);

// Writes all size bytes to fd, again after an interruption; false with errno set when the
// file or pipe refuses.
bool output_file_write_all(int fd, const void* data, std::size_t size);

// The reason for an errno value, as strerror gives it.
std::string output_file_errno_text(int error_number);
