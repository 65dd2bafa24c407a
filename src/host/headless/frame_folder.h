// frame_folder.h - the folder that --frames writes into, checked before the show.
#pragma once

#include <string>

// A frame folder, before anything is written: a missing one is created (with its parents);
// one that holds frame-*.png files is output of an earlier run, refused unless force, and
// with force its frame-NNNNNN.png files are removed so that the folder ends up holding one
// run; then a file is created in it and removed, to prove it can be written.
// On failure, false and one line naming the folder and the reason in *error.
bool host_prepare_frame_folder(const std::string& folder, bool force, std::string* error);
