// interrupts.h - SIGINT, SIGTERM, SIGHUP and SIGQUIT: the first ends the show through its
// normal shutdown, a second ends the process at once without leaving anything half-made.
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/types.h>

constexpr int INTERRUPT_EXIT_BASE = 128;  // a second signal ends with 128 + its number

// Fills line (size bytes, nul-terminated) with what a host keeps and does not keep when it
// ends at once. Called from the signal handler: it may only read plain or atomic state and
// copy bytes.
using InterruptReport = void (*)(char* line, std::size_t size);

// Catches the four signals from now on. The first sets host_interrupted(): the host holds
// Esc and lets the show end as usual. A second, of any of them, ends the process from the
// handler: the watched process group is killed, every output temporary is removed, one line
// goes to stderr (report's, or a plain one without a report), and the status is 128 plus
// the signal's number.
void host_interrupts_catch(InterruptReport report);

bool host_interrupted();

// The process group of a helper program (ffmpeg) that a second signal kills; 0 for none.
void host_interrupts_watch_group(pid_t group);

// Held while starting worker threads that write no files: they start with the four signals
// blocked, so that the handler runs on a thread that creates temporaries and never beside
// it. The starting thread's mask is put back when it goes.
struct InterruptsBlocked {
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t saved;
};

// Appends text to line (size bytes, kept nul-terminated), in a signal handler.
void host_interrupt_append(char* line, std::size_t size, const char* text);
void host_interrupt_append_number(char* line, std::size_t size, unsigned long long number);
