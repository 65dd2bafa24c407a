// settled_capture.cpp - naming finished captures by how the run ended.
#include "host/captures/settled_capture.h"

#include "file/output_file.h"

#include <cstdio>
#include <sys/stat.h>

// Two decimals, rounded by printf: 2.214 gives "2.21", which both the "cut-2.21s" tag and the
// lines use.
std::string host_capture_seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// lstat counts a dangling symbolic link as taken; any failure of lstat counts the name as free.
static bool taken(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Always false, since the capture never ends up at path; *line says where it went or why it is
// lost.
static bool keep_beside(const std::string& temporary, const std::string& path,
                        const std::string& tag, const std::string& said, std::string* line)
{
    std::string kept, error;
    if (output_file_publish_beside(temporary, path, tag, &kept, &error)) {
        *line = said + " is kept as " + kept;
        return false;
    }
    output_file_discard(temporary);
    *line = said + " is not kept: " + error;
    return false;
}

bool host_settle_capture(const std::string& temporary, const std::string& path,
                         const CaptureOutcome& outcome, const std::string& what,
                         std::string* line)
{
    // Left empty when a whole capture lands at path.
    line->clear();
    std::string error;
    const std::string seconds = host_capture_seconds_text(outcome.seconds);
    if (outcome.whole) {
        if (output_file_publish(temporary, path, outcome.replace, &error)) return true;
        // A failed publish without replace, where the name is now taken, means another file
        // arrived meanwhile.
        if (!outcome.replace && taken(path)) {
            return keep_beside(temporary, path, "new", error + "; the whole capture", line);
        }
        output_file_discard(temporary);
        *line = error;
        return false;
    }
    const std::string cut = path + " holds " + what + " up to " + seconds +
                            " s only: the capture was cut short";
    // A cut capture never replaces a file; publishing passes false for replace.
    if (!taken(path)) {
        if (output_file_publish(temporary, path, false, &error)) {
            *line = cut;
            return true;
        }
        // The name may have been taken between the check and the publish; then the capture is kept
        // beside it instead.
        if (!taken(path)) {
            output_file_discard(temporary);
            *line = "the cut capture of " + path + " is not kept: " + error;
            return false;
        }
    }
    return keep_beside(temporary, path, "cut-" + seconds + "s",
                       path + " is left as it was; the cut capture (" + what + " up to " +
                           seconds + " s)",
                       line);
}
