// headless_test.cpp - the headless host ending under a program that stops the machine.
#include "host/headless/headless.h"

#include "common/test_files.h"
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t INPUT_STATUS_PORT = 0x3DA;  // the VGA's retrace bit
constexpr std::uint16_t NO_SUCH_PORT = 0x3FF;
constexpr int FATAL_STATUS = 3;

// Half a second of waiting for retraces (the sound reaches 0.51 s), then a port the machine does not have: a fatal stop.
void program_that_stops_the_machine()
{
    while (pc_time_ns() < 500'000'000) pc_port_in(INPUT_STATUS_PORT);
    pc_port_in(NO_SUCH_PORT);
}

}  // namespace

TEST(Headless, AFatalStopOfTheMachineKeepsTheCaptureAsCutBesideTheEarlierOne)
{
    ScratchFolder scratch;
    write_text(scratch / "show.wav", "earlier");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(scratch.path.c_str()) != 0) _exit(100);
        HeadlessSettings settings;
        settings.wav_path = "show.wav";
        settings.force = true;
        std::string error;
        if (!host_headless_start(settings, &error)) _exit(101);
        pc_power_on(host_headless(), nullptr);
        pc_run(program_that_stops_the_machine);
        _exit(102);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), FATAL_STATUS);
    EXPECT_EQ(read_text(scratch / "show.wav"), "earlier");
    EXPECT_EQ(folder_names(scratch.path),
              (std::vector<std::string>{"show.cut-0.51s.wav", "show.wav"}));
}
