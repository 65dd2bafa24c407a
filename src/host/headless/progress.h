// progress.h - the capture's progress bar on a terminal.
#pragma once

#include <string>

// One line for a progress bar, e.g. "record [#########...........]  45%  1:23 / 3:05  2.1x";
// without a total (0 or less) only the time recorded and the speed. Speed is left out while
// no wall time has passed.
std::string host_progress_line(double done_seconds, double total_seconds,
                                     double elapsed_seconds);
// Redraws that line in place on stderr when stderr is a terminal; does nothing otherwise.
void host_progress_show(const std::string& line);
// Ends the line host_progress_show drew, if it drew one.
void host_progress_end();
