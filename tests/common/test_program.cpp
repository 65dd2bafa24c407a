// test_program.cpp - a child process through fork and exec, its output read through pipes.
#include "common/test_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

// The environment the child gets: the test's own, changed as the start asks.
std::vector<std::string> child_environment(const ProgramStart& start)
{
    std::vector<std::string> settings;
    const auto named = [](const std::string& setting, const std::string& name) {
        return setting.compare(0, name.size() + 1, name + "=") == 0;
    };
    std::vector<std::string> replaced = start.unset_environment;
    for (const std::string& setting : start.environment) {
        replaced.push_back(setting.substr(0, setting.find('=')));
    }
    if (!start.path.empty()) replaced.push_back("PATH");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool keep = true;
        for (const std::string& name : replaced) keep = keep && !named(*entry, name);
        if (keep) settings.push_back(*entry);
    }
    settings.insert(settings.end(), start.environment.begin(), start.environment.end());
    if (!start.path.empty()) settings.push_back("PATH=" + start.path);
    return settings;
}

// The program's file: as given when it names a folder, else the first on the child's PATH.
std::string program_file(const std::string& program, const std::string& path)
{
    if (program.find('/') != std::string::npos) return program;
    const char* own = std::getenv("PATH");
    std::stringstream folders(!path.empty() ? path : own != nullptr ? own : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string file = (folder.empty() ? "." : folder) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return program;  // exec fails and says so
}

// In the child, after fork: another test thread may hold the C library's locks, so only
// calls that take none until exec. A program that cannot start gives status 127.
[[noreturn]] void start_child(const ProgramStart& start, const char* file, char* const* argv,
                              char* const* envp, int input, int output, int errors)
{
    setpgid(0, 0);  // its own group, so that a hung run can be stopped with what it started
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (!start.folder.empty() && chdir(start.folder.c_str()) != 0) {
        constexpr char MESSAGE[] = "run_program: cannot enter the start folder\n";
        (void)!write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
        _exit(127);
    }
    if (start.file_size_limit != RLIM_INFINITY) {
        // As under a shell's ulimit -f: a write past the limit sends SIGXFSZ, which ends a
        // program that does not see to it.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{start.file_size_limit, start.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGPIPE, SIG_DFL);
    execve(file, argv, envp);
    constexpr char MESSAGE[] = "run_program: cannot start the program\n";
    (void)!write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    _exit(127);
}

}  // namespace

RunningProgram::RunningProgram(const ProgramStart& start) : start_(start)
{
    std::vector<std::string> words{start.program};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = child_environment(start);
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string file = program_file(start.program, start.path);

    int input[2], output[2], errors[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "run_program: no pipes: " << std::strerror(errno);
        return;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        start_child(start, file.c_str(), argv.data(), envp.data(), input[0], output[1], errors[1]);
    }
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    input_ = input[1];
    output_ = output[0];
    errors_ = errors[0];
    if (pid_ < 0) {
        ADD_FAILURE() << "run_program: cannot fork: " << std::strerror(errno);
        close(input_);
        close(output_);
        close(errors_);
        return;
    }
    // A child that stops reading its input must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    reader_ = std::thread(&RunningProgram::read_output, this);
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) finish();
}

void RunningProgram::read_output()
{
    std::size_t input_sent = 0;
    if (start_.input.empty()) {
        close(input_);
        input_ = -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(start_.time_limit_s);
    std::vector<char> block(1 << 16);
    pollfd watched[3] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}, {input_, POLLOUT, 0}};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid_, SIGKILL);
            run_.timed_out = true;
            ADD_FAILURE() << start_.program << " ran past " << start_.time_limit_s
                          << " s and was stopped";
            break;
        }
        watched[2].fd = input_;
        if (poll(watched, 3, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int stream = 0; stream < 2; ++stream) {
            if (watched[stream].fd < 0 || watched[stream].revents == 0) continue;
            const ssize_t got = read(watched[stream].fd, block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                close(watched[stream].fd);
                watched[stream].fd = -1;
            } else if (stream == 0 && start_.take_output) {
                start_.take_output(block.data(), static_cast<std::size_t>(got));
            } else {
                const std::lock_guard<std::mutex> guard(lock_);
                (stream == 0 ? run_.out : run_.err)
                    .append(block.data(), static_cast<std::size_t>(got));
                printed_.notify_all();
            }
        }
        if (input_ >= 0 && watched[2].revents != 0) {
            const ssize_t sent = write(input_, start_.input.data() + input_sent,
                                       start_.input.size() - input_sent);
            if (sent > 0) input_sent += static_cast<std::size_t>(sent);
            if (sent < 0 && errno != EINTR) input_sent = start_.input.size();  // it stopped reading
            if (input_sent == start_.input.size()) {
                close(input_);
                input_ = -1;
            }
        }
    }
    for (int fd : {watched[0].fd, watched[1].fd, input_}) {
        if (fd >= 0) close(fd);
    }
    const std::lock_guard<std::mutex> guard(lock_);
    output_ended_ = true;
    printed_.notify_all();
}

bool RunningProgram::wait_for_output(const std::string& text)
{
    std::unique_lock<std::mutex> guard(lock_);
    printed_.wait(guard, [&] {
        return output_ended_ || run_.out.find(text) != std::string::npos ||
               run_.err.find(text) != std::string::npos;
    });
    return run_.out.find(text) != std::string::npos || run_.err.find(text) != std::string::npos;
}

ProgramRun RunningProgram::finish()
{
    if (reader_.joinable()) reader_.join();
    const std::lock_guard<std::mutex> guard(lock_);
    if (pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status)) run_.status = WEXITSTATUS(status);
        pid_ = -1;
    }
    return run_;
}

ProgramRun run_program(const ProgramStart& start)
{
    return RunningProgram(start).finish();
}

ProgramStart tavrel_start(const std::filesystem::path& folder,
                          const std::vector<std::string>& arguments)
{
    ProgramStart start;
    start.program = TAVREL_BINARY;
    start.arguments = arguments;
    start.folder = folder;
    return start;
}

ProgramRun run_tavrel(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments)
{
    return run_program(tavrel_start(folder, arguments));
}

std::string program_output(const std::string& program, const std::vector<std::string>& arguments)
{
    ProgramStart start;
    start.program = program;
    start.arguments = arguments;
    const ProgramRun run = run_program(start);
    if (run.status != 0) {
        ADD_FAILURE() << program << " failed with status " << run.status << ": " << run.err;
        return "";
    }
    return run.out;
}

bool on_path(const std::string& program)
{
    return program_file(program, "") != program;
}
