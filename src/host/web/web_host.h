// web_host.h - the web page's host: the show on a canvas with Web Audio in the page's time,
// or the whole show at once in virtual time for tests.
#pragma once

#include "pc/host.h"

// Asks the page which run it wants: true for the virtual-time run (the page's address ends in
// ?frames), which records every refresh's fingerprint instead of playing.
bool web_page_wants_virtual_run();

// The host record for the run; the data files are in the current folder by then.
Host web_host(bool virtual_run);
