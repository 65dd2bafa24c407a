// interrupts.h - SIGINT, SIGTERM, SIGHUP and SIGQUIT: the first ends the show through its
// normal shutdown, a second ends the process at once without leaving anything half-made.
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/types.h>

constexpr int INTERRUPT_EXIT_BASE = 128;  // a second signal ends with 128 + its number

// Fills line (size bytes, nul-terminated) with what a host keeps and does not keep when it
// ends at once. Called from the signal handler: it may only read plain or atomic state, copy
// bytes and make the calls a handler may (rename, unlink).
using InterruptReport = void (*)(char* line, std::size_t size);

// Catches the four signals from now on. The first sets host_interrupted(): the host holds
// Esc and lets the show end as usual. A second, of any of them, ends the process from the
// handler: every output temporary is removed, report runs, one line goes to stderr (report's,
// or a plain one without a report), and the status is 128 plus the signal's number.
// SIGXFSZ and SIGPIPE are ignored from now on: the write that meets them fails instead.
void host_interrupts_catch(InterruptReport report);

bool host_interrupted();
int host_interrupt_signal();  // the first signal caught, 0 before one

// Held while starting worker threads that write no files: they start with the four signals
// blocked, so that the handler runs on a thread that creates temporaries and never beside
// it. Also held around a step the handler must see whole (a file and its count). The
// starting thread's mask is put back when it goes.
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
