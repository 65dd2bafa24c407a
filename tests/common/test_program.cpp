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

namespace {

// In the child, after fork; the test process has one thread, so the C library is safe to
// use here. A program that cannot start gives a line on stderr and status 127.
[[noreturn]] void start_child(const ProgramStart& start, char* const* argv, int input,
                              int output, int errors)
{
    setpgid(0, 0);  // its own group, so that a hung run can be killed with what it started
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (!start.folder.empty() && chdir(start.folder.c_str()) != 0) {
        std::fprintf(stderr, "run_program: cannot enter %s\n", start.folder.c_str());
        _exit(127);
    }
    for (const std::string& name : start.unset_environment) unsetenv(name.c_str());
    for (const std::string& setting : start.environment) {
        const std::size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    if (start.path != nullptr) setenv("PATH", start.path, 1);
    if (start.file_size_limit != RLIM_INFINITY) {
        // A file that grows past the limit fails with EFBIG instead of killing the writer.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{start.file_size_limit, start.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv);
    std::fprintf(stderr, "run_program: cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

}  // namespace

ProgramRun run_program(const ProgramStart& start)
{
    ProgramRun run;
    std::vector<std::string> words{start.program};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int input[2], output[2], errors[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "run_program: no pipes: " << std::strerror(errno);
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) start_child(start, argv.data(), input[0], output[1], errors[1]);
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    if (child < 0) {
        ADD_FAILURE() << "run_program: cannot fork: " << std::strerror(errno);
        close(input[1]);
        close(output[0]);
        close(errors[0]);
        return run;
    }

    // A child that stops reading its input must not end the test with SIGPIPE.
    struct sigaction ignore_pipe {}, saved_pipe {};
    ignore_pipe.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore_pipe, &saved_pipe);

    std::size_t input_sent = 0;
    int input_fd = input[1];
    if (start.input.empty()) {
        close(input_fd);
        input_fd = -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(start.time_limit_s);
    std::vector<char> block(1 << 16);
    pollfd watched[3] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {input_fd, POLLOUT, 0}};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-child, SIGKILL);
            run.timed_out = true;
            ADD_FAILURE() << start.program << " ran past " << start.time_limit_s
                          << " s and was stopped";
            break;
        }
        watched[2].fd = input_fd;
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
            } else if (stream == 0 && start.take_output) {
                start.take_output(block.data(), static_cast<std::size_t>(got));
            } else {
                (stream == 0 ? run.out : run.err).append(block.data(), static_cast<std::size_t>(got));
            }
        }
        if (input_fd >= 0 && watched[2].revents != 0) {
            const ssize_t sent = write(input_fd, start.input.data() + input_sent,
                                       start.input.size() - input_sent);
            if (sent > 0) input_sent += static_cast<std::size_t>(sent);
            if (sent < 0 && errno != EINTR) input_sent = start.input.size();  // it stopped reading
            if (input_sent == start.input.size()) {
                close(input_fd);
                input_fd = -1;
            }
        }
    }
    for (int fd : {watched[0].fd, watched[1].fd, input_fd}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    sigaction(SIGPIPE, &saved_pipe, nullptr);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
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
    std::stringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}
