// settled_capture.h - where a finished capture goes: under its name when whole, beside an
// earlier file when cut short, never over a good file with a worse one.
#pragma once

#include <string>

struct CaptureOutcome {
    bool whole = false;    // the run ended normally at the show's end or at --to
    bool replace = false;  // --force: a whole capture may replace an earlier file
    double seconds = 0;    // how far the capture goes, on the machine's clock
};

// Gives the finished temporary (a file, or a folder of frames) its place. Whole: path, or,
// where someone else's file took the name meanwhile without replace, the name tagged "new"
// beside it. Cut short: path where nothing is there, else the name tagged "cut-S.SSs" beside
// it. False when it is not where it was asked to be; *line then says where it is (or why it
// is lost), and so it does for any cut capture kept; "" otherwise. what names the contents
// for the line ("the sound", "the video", "71 frames").
bool host_settle_capture(const std::string& temporary, const std::string& path,
                         const CaptureOutcome& outcome, const std::string& what,
                         std::string* line);

// "2.21": seconds as the names and lines give them.
std::string host_capture_seconds_text(double seconds);
