// dos_test.cpp - opening files by name, reading and seeking by handle, buffered streams.
#include "common/test_files.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test runs in a folder of its own, made current for the test.
class Dos : public ::testing::Test {
protected:
    ScratchFolder folder;

    void SetUp() override
    {
        folder.enter();
        pc_test_reset();
    }

    static void write_file(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The whole file through the handle.
    static std::string read_all(int handle)
    {
        std::string bytes;
        char buffer[7];
        for (;;) {
            const std::int32_t got = pc_file_read(handle, buffer, sizeof buffer);
            if (got <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }

    static std::string contents_of(const char* name)
    {
        const int handle = pc_file_open(name);
        if (handle < 0) return "(refused)";
        std::string bytes = read_all(handle);
        pc_file_close(handle);
        return bytes;
    }
};

TEST_F(Dos, NamesAreFoundRegardlessOfCaseAndAnExactMatchWins)
{
    write_file("MSE.CFG", "upper");
    write_file("Lumacor.GDM", "mixed");
    write_file("pic.pcx", "lower");
    write_file("PIC.PCX", "exact upper");
    fs::create_directory("sub");
    write_file("sub/Inner.bin", "inner");

    struct OpenCase {
        const char* name;
        const char* expected;
    };
    const OpenCase cases[] = {
        {"mse.cfg", "upper"},
        {"MSE.CFG", "upper"},
        {"lumacor.gdm", "mixed"},
        {"pic.pcx", "lower"},
        {"PIC.PCX", "exact upper"},
        {"Pic.Pcx", "exact upper"},  // no exact match: the first name in byte order
        {"missing.pcx", "(refused)"},
        {"", "(refused)"},
        {"sub", "(refused)"},            // a folder
        {"SUB", "(refused)"},
        {"sub/Inner.bin", "inner"},      // a path is taken as given
        {"sub\\Inner.bin", "inner"},     // with DOS's separator too
        {"sub/inner.bin", "(refused)"},  // and not searched
        {"../" , "(refused)"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contents_of(c.name), c.expected);
    }
}

TEST_F(Dos, APipeIsRefusedRatherThanWaitedOn)
{
    ASSERT_EQ(mkfifo("pipe.pcx", 0600), 0);
    EXPECT_EQ(pc_file_open("PIPE.PCX"), -1);
}

TEST_F(Dos, HandlesReadSeekAndCloseAndComeBackForReuse)
{
    write_file("data.bin", "0123456789");
    const int handle = pc_file_open("DATA.BIN");
    ASSERT_GE(handle, 5);
    char buffer[16] = {};
    EXPECT_EQ(pc_file_read(handle, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    struct SeekCase {
        const char* name;
        std::int32_t offset;
        int origin;
        std::int32_t result;
        char next;  // the byte read after, 0 for none
    };
    const SeekCase cases[] = {
        {"from the start", 7, PC_SEEK_SET, 7, '7'},
        {"back from here", -3, PC_SEEK_CUR, 5, '5'},
        {"from the end", -1, PC_SEEK_END, 9, '9'},
        {"before the start is refused", -20, PC_SEEK_CUR, -1, 0},
        {"past the end is allowed", 5, PC_SEEK_END, 15, 0},
        {"an unknown origin is refused", 0, 3, -1, 0},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc_file_seek(handle, c.offset, c.origin), c.result);
        if (c.next != 0) {
            ASSERT_EQ(pc_file_read(handle, buffer, 1), 1);
            EXPECT_EQ(buffer[0], c.next);
        }
    }
    // The refused seeks left the position where the last good one put it.
    EXPECT_EQ(pc_file_seek(handle, 0, PC_SEEK_CUR), 15);
    EXPECT_EQ(pc_file_read(handle, buffer, sizeof buffer), 0);

    const int second = pc_file_open("data.bin");
    EXPECT_NE(second, handle);
    pc_file_close(handle);
    EXPECT_EQ(pc_file_open("data.bin"), handle);
    pc_file_close(second);
    pc_file_close(handle);
}

TEST_F(Dos, StreamsReadTheFileByteByByteAndFFhPastTheEnd)
{
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    write_file("big.pcx", bytes);
    PcStream* stream = pc_stream_open("BIG.PCX");
    ASSERT_NE(stream, nullptr);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = pc_stream_read_byte(stream);
        if (byte != static_cast<std::uint8_t>(bytes[i])) FAIL() << "byte " << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc_stream_read_byte(stream), 0xFF);

    // Seeks into a part already read, back across a buffer's edge, and from the end.
    pc_stream_seek(stream, 5, PC_SEEK_SET);
    EXPECT_EQ(pc_stream_read_byte(stream), static_cast<std::uint8_t>(bytes[5]));
    pc_stream_seek(stream, -768, PC_SEEK_END);
    EXPECT_EQ(pc_stream_read_byte(stream), static_cast<std::uint8_t>(bytes[40000 - 768]));
    pc_stream_seek(stream, -30000, PC_SEEK_CUR);
    EXPECT_EQ(pc_stream_read_byte(stream), static_cast<std::uint8_t>(bytes[40000 - 768 - 29999]));
    pc_stream_seek(stream, 100, PC_SEEK_END);
    EXPECT_EQ(pc_stream_read_byte(stream), 0xFF);
    pc_stream_close(stream);

    EXPECT_EQ(pc_stream_open("missing"), nullptr);
    fs::create_directory("folder");
    EXPECT_EQ(pc_stream_open("folder"), nullptr);
}

TEST_F(Dos, AStreamSeekBeforeTheStartFailsAndKeepsThePosition)
{
    // A picture shorter than its palette: the seek 768 bytes back from the end fails, and
    // reading goes on from where the stream stood.
    write_file("short.pcx", "ABCDEFGHIJ");
    PcStream* stream = pc_stream_open("short.pcx");
    ASSERT_NE(stream, nullptr);
    pc_stream_read_byte(stream);
    pc_stream_read_byte(stream);
    pc_stream_seek(stream, -768, PC_SEEK_END);
    EXPECT_EQ(pc_stream_read_byte(stream), 'C');
    pc_stream_seek(stream, -4, PC_SEEK_CUR);
    EXPECT_EQ(pc_stream_read_byte(stream), 'D');
    pc_stream_seek(stream, -1, PC_SEEK_SET);
    EXPECT_EQ(pc_stream_read_byte(stream), 'E');
    pc_stream_close(stream);
}

TEST_F(Dos, AnEmptyFileGivesFFhAtOnce)
{
    write_file("empty.pcx", "");
    PcStream* stream = pc_stream_open("empty.pcx");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(pc_stream_read_byte(stream), 0xFF);
    pc_stream_close(stream);
}

TEST_F(Dos, AStreamAtItsEndStaysThereUntilASeek)
{
    // As getc's end-of-file indicator: bytes added to the file meanwhile are read only after
    // a seek.
    write_file("growing.pcx", "AB");
    PcStream* stream = pc_stream_open("growing.pcx");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(pc_stream_read_byte(stream), 'A');
    EXPECT_EQ(pc_stream_read_byte(stream), 'B');
    EXPECT_EQ(pc_stream_read_byte(stream), 0xFF);
    std::ofstream("growing.pcx", std::ios::binary | std::ios::app) << "CD";
    EXPECT_EQ(pc_stream_read_byte(stream), 0xFF);
    pc_stream_seek(stream, 0, PC_SEEK_CUR);
    EXPECT_EQ(pc_stream_read_byte(stream), 'C');
    pc_stream_close(stream);
}

using DosDeathTest = Dos;

TEST_F(DosDeathTest, ABadHandleOrStreamStopsTheMachine)
{
    write_file("data.bin", "0123456789");
    char buffer[4];
    EXPECT_EXIT(pc_file_read(77, buffer, 4), ::testing::ExitedWithCode(3),
                "tavrel: machine: file_read: handle 77 is not open");
    EXPECT_EXIT(pc_file_seek(-1, 0, PC_SEEK_SET), ::testing::ExitedWithCode(3),
                "file_seek: handle -1 is not open");
    const int handle = pc_file_open("data.bin");
    pc_file_close(handle);
    EXPECT_EXIT(pc_file_close(handle), ::testing::ExitedWithCode(3),
                "file_close: handle [0-9]+ is not open");
    PcStream* stream = pc_stream_open("data.bin");
    pc_stream_read_byte(stream);  // the stream last read is the one closed
    pc_stream_close(stream);
    EXPECT_EXIT(pc_stream_read_byte(stream), ::testing::ExitedWithCode(3),
                "stream_read_byte: .* is not an open stream");
    EXPECT_EXIT(pc_stream_close(nullptr), ::testing::ExitedWithCode(3),
                "stream_close: .* is not an open stream");
}

}  // namespace
