// folders.h - where a run reads and writes: the folder the intro's data files come from, the
// outputs kept where the user started, and the pictures folder for an installed program's
// screenshots.
#pragma once

#include <string>

enum DataSource {
    DATA_HERE,       // the current folder holds some of the intro's files: as under DOS
    DATA_GIVEN,      // --data DIR
    DATA_INSTALLED,  // the current folder holds none: the installed data folder
};

struct DataFolder {
    DataSource source = DATA_HERE;
    std::string path;  // empty for DATA_HERE
};

// The installed data folder, found from the program's own place (<prefix>/bin/tavrel ->
// <prefix>/share/tavrel); empty when the program is not installed there.
std::string folders_installed_data();

// Whether folder holds any of the files the intro opens (named in any case, as DOS does).
bool folders_hold_data(const std::string& folder);

// Chooses the data folder: `given` when not empty (false with one line in *error when it is
// not a folder), else the current folder when it holds any of the intro's files, else the
// installed data folder when there is one, else the current folder, where the intro will say
// which file it misses.
bool folders_find_data(const std::string& given, DataFolder* found, std::string* error);

// A relative path made absolute against the current folder, so that it keeps meaning the same
// file once the program changes folder; an empty path stays empty.
bool folders_make_absolute(std::string* path, std::string* error);

// The user's pictures folder, as the XDG user directories name it: XDG_PICTURES_DIR from the
// environment, else from user-dirs.dirs in the configuration folder (read as text, never run);
// empty when neither names a folder that exists.
std::string folders_pictures(const char* pictures_variable, const char* config_home,
                             const char* home);
