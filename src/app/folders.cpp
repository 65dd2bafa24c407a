// folders.cpp - the data folder, outputs that stay where the user started, the pictures folder.
#include "app/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// The files the build generates for the intro, and where an installation puts them relative
// to the program: both from the build.
constexpr const char* DATA_FILE_NAMES = TAVREL_DATA_FILE_NAMES;
constexpr const char* DATA_FROM_PROGRAM = TAVREL_DATA_FROM_PROGRAM;

// stat follows symbolic links, so a link to a folder counts as a folder; a path that is missing or
// cannot be examined gives false.
static bool is_folder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

static std::string program_folder()
{
    std::vector<char> program(4096);
    // readlink writes no terminating zero, so the string below is built from the returned length;
    // a failure returns -1, which gives "" here.
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0) return "";
    const std::string path(program.data(), static_cast<std::size_t>(length));
    // The folder is everything before the last slash, e.g. "/usr/bin/tavrel" gives "/usr/bin";
    // with no slash it is "", which folders_installed_data takes as not installed.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string folders_installed_data()
{
    const std::string folder = program_folder();
    if (folder.empty()) return "";
    std::error_code error;
    // weakly_canonical folds the relative steps of DATA_FROM_PROGRAM into one path even when its
    // last parts do not exist, and reports failure through `error` rather than by throwing.
    const std::filesystem::path data =
        std::filesystem::weakly_canonical(std::filesystem::path(folder) / DATA_FROM_PROGRAM, error);
    // The folder counts as installed data only when it exists and holds at least one of the
    // intro's files.
    if (error || !is_folder(data.string()) || !folders_hold_data(data.string())) return "";
    return data.string();
}

static bool same_ignoring_case(const std::string& a, const std::string& b)
{
    // Strings of different length never match; each byte is cast to unsigned char before tolower,
    // which is undefined for negative values other than EOF.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool folders_hold_data(const std::string& folder)
{
    std::vector<std::string> wanted;
    std::istringstream names(DATA_FILE_NAMES);
    // DATA_FILE_NAMES is split at whitespace, one wanted name per word.
    for (std::string name; names >> name;) wanted.push_back(name);
    DIR* listing = opendir(folder.c_str());
    // A folder that cannot be listed is taken as holding none of the files.
    if (listing == nullptr) return false;
    bool found = false;
    // The listing stops at the first entry whose name matches any wanted name in any case, and is
    // closed on both outcomes.
    while (const dirent* entry = readdir(listing)) {
        for (const std::string& name : wanted) {
            if (same_ignoring_case(entry->d_name, name)) found = true;
        }
        if (found) break;
    }
    closedir(listing);
    return found;
}

bool folders_find_data(const std::string& given, DataFolder* found, std::string* error)
{
    if (!given.empty()) {
        // A given folder is only checked to exist, not to hold the intro's files, and is kept
        // exactly as given, relative or not.
        if (!is_folder(given)) {
            *error = "--data " + given + ": there is no such folder";
            return false;
        }
        *found = {DATA_GIVEN, given};
        return true;
    }
    // A current folder holding any file wins. When neither it nor an installed folder has one, the
    // result is DATA_HERE too, so only a bad --data returns false.
    if (!folders_hold_data(".")) {
        const std::string installed = folders_installed_data();
        if (!installed.empty()) {
            *found = {DATA_INSTALLED, installed};
            return true;
        }
    }
    *found = {DATA_HERE, ""};
    return true;
}

bool folders_make_absolute(std::string* path, std::string* error)
{
    // Example: "frames" run from /home/u becomes "/home/u/frames"; main passes "." and gets
    // "/home/u/.".
    if (path->empty() || (*path)[0] == '/') return true;
    std::vector<char> here(4096);
    // getcwd fails when the current folder's path does not fit in 4096 bytes or cannot be read;
    // errno's text is put in the message.
    if (getcwd(here.data(), here.size()) == nullptr) {
        *error = "cannot tell which folder " + *path + " is in: " + std::strerror(errno);
        return false;
    }
    *path = std::string(here.data()) + "/" + *path;
    return true;
}

// The value of NAME="..." in user-dirs.dirs: a path, or one starting with $HOME/.
static std::string user_dirs_value(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 is a prefix test: the line must begin with exactly NAME=", so
        // indented or commented lines never match.
        if (line.rfind(name + "=\"", 0) != 0) continue;
        // The value runs from just after the opening quote to the next quote, e.g.
        // XDG_PICTURES_DIR="$HOME/Pictures" gives $HOME/Pictures; an unclosed quote gives "".
        const std::size_t start = name.size() + 2;
        const std::size_t end = line.find('"', start);
        if (end == std::string::npos) return "";
        return line.substr(start, end - start);
    }
    // A missing file or one without the name gives "".
    return "";
}

std::string folders_pictures(const char* pictures_variable, const char* config_home,
                             const char* home)
{
    // A null pointer from getenv is treated as an empty value.
    const std::string home_folder = home != nullptr ? home : "";
    std::string folder = pictures_variable != nullptr ? pictures_variable : "";
    if (folder.empty()) {
        // XDG_CONFIG_HOME is used only when it is absolute; otherwise $HOME/.config is read.
        std::string config = config_home != nullptr && config_home[0] == '/' ? config_home : "";
        if (config.empty() && !home_folder.empty()) config = home_folder + "/.config";
        if (!config.empty()) folder = user_dirs_value(config + "/user-dirs.dirs", "XDG_PICTURES_DIR");
    }
    // The five characters of "$HOME" are replaced by the home folder, e.g. "$HOME/Pictures" with
    // HOME=/home/u gives "/home/u/Pictures"; this applies to the environment value as well, and
    // without a home nothing is returned.
    if (folder.rfind("$HOME", 0) == 0) {
        if (home_folder.empty()) return "";
        folder = home_folder + folder.substr(5);
    }
    // Only an absolute path names a folder; the user's home itself means none was set up.
    if (folder.empty() || folder[0] != '/' || folder == home_folder ||
        folder == home_folder + "/" || !is_folder(folder)) {
        return "";
    }
    return folder;
}
