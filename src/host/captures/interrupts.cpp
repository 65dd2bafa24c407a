// interrupts.cpp - the signal handler: a request to end first, then an end at once.
#include "host/captures/interrupts.h"

#include "file/output_file.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t REPORT_BYTES = 1024;

static std::atomic<int> first_signal{0};
static InterruptReport report_routine = nullptr;

static void caught_set(sigset_t* set)
{
    sigemptyset(set);
    for (int number : CAUGHT_SIGNALS) sigaddset(set, number);
}

// Only calls that are safe in a handler from here to the end: unlink, rename, write, _exit.
static void on_signal(int number)
{
    int none = 0;
    if (first_signal.compare_exchange_strong(none, number)) return;
    output_file_remove_temporaries();
    static char line[REPORT_BYTES];
    line[0] = '\0';
    if (report_routine != nullptr) {
        report_routine(line, sizeof line);
    } else {
        host_interrupt_append(line, sizeof line, "tavrel: stopped at once by a second signal");
    }
    host_interrupt_append(line, sizeof line, "\n");
    ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
    _exit(INTERRUPT_EXIT_BASE + number);
}

void host_interrupts_catch(InterruptReport report)
{
    report_routine = report;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    // One at a time: a third signal waits while the second one's handler ends the process.
    caught_set(&action.sa_mask);
    for (int number : CAUGHT_SIGNALS) sigaction(number, &action, nullptr);
    // A file grown past the size limit fails to write, and says so, rather than ending the
    // process without a word; a closed pipe on standard output costs only that output.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

bool host_interrupted()
{
    return first_signal.load() != 0;
}

int host_interrupt_signal()
{
    return first_signal.load();
}

InterruptsBlocked::InterruptsBlocked()
{
    sigset_t set;
    caught_set(&set);
    pthread_sigmask(SIG_BLOCK, &set, &saved);
}

InterruptsBlocked::~InterruptsBlocked()
{
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void host_interrupt_append(char* line, std::size_t size, const char* text)
{
    std::size_t length = std::strlen(line);
    while (*text != '\0' && length + 1 < size) line[length++] = *text++;
    line[length] = '\0';
}

void host_interrupt_append_number(char* line, std::size_t size, unsigned long long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    char text[24];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    host_interrupt_append(line, size, text);
}
