// frame_folder.h - the folder that --frames writes into: checked, then made and cleared only
// once every output of the run is known to be good.
#pragma once

#include <string>
#include <vector>

// Whether folder can take a run's frames, changing nothing: an existing one must be a folder
// that can be written, and one that holds frame-*.png files (output of an earlier run) is
// refused unless force, and then too where one of them is not a file that can be replaced; for a missing one, the nearest existing parent must be a folder that
// can be written. On failure, false and one line naming the folder and the reason in *error.
bool host_check_frame_folder(const std::string& folder, bool force, std::string* error);

// Creates a missing folder with its parents, their names in *created (outermost first), then
// creates a file in it and removes it, to prove it can be written. On failure, false with
// one line in *error, and what was created is removed again.
bool host_make_frame_folder(const std::string& folder, std::vector<std::string>* created,
                            std::string* error);

// Removes the folders host_make_frame_folder created, innermost first, while they are empty.
void host_unmake_frame_folder(const std::vector<std::string>& created);

// Removes the frame-NNNNNN.png files of an earlier run and the hidden temporaries of frames
// that an interrupted run left, so that the folder ends up holding one run; nothing else.
// error may be null.
bool host_clear_frame_folder(const std::string& folder, std::string* error);

// A run's set of frames. Where the folder holds an earlier set and the run may replace it,
// the new one is written in a new hidden folder beside, and the two are swapped once it is
// whole: the folder always holds one whole set.
struct FrameSet {
    std::string folder;                // as asked
    std::string writing;               // where the frames go now
    bool beside = false;               // writing is the new folder beside folder
    std::vector<std::string> created;  // folders made for folder itself, outermost first
};

// After host_check_frame_folder: makes the place the frames go. False with one line in *error,
// and nothing made, when it cannot.
bool host_open_frame_set(FrameSet& set, const std::string& folder, bool force,
                         std::string* error);

// The set is whole: written beside, it takes the folder's place, the earlier frames are
// removed, and whatever else the folder held moves in with the new set.
bool host_publish_frame_set(FrameSet& set, std::string* error);

// Nothing worth keeping was written: removes the set and what was made for it.
void host_drop_frame_set(FrameSet& set);
