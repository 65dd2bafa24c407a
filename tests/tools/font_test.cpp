// font_test.cpp - the font converter: on the installed GNU Unifont it prints the committed
// text-mode font table, and it refuses what it cannot read.
#include "common/test_files.h"
#include "common/test_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Where the Debian unifont package installs the hex font; the main test is skipped without it.
const fs::path UNIFONT_HEX = "/usr/share/unifont/unifont.hex";
// The table committed in the source tree, which the converter's output must reproduce exactly.
const fs::path COMMITTED_TABLE = fs::path(TAVREL_SOURCE_DIR) / "src/host/vga_font.cpp";

ProgramRun convert(const std::vector<std::string>& arguments)
{
    // Runs the converter with no folder or standard input set, returning its status and both
    // output streams.
    ProgramStart start;
    start.program = TAVREL_FONT_CONVERTER;
    start.arguments = arguments;
    return run_program(start);
}

// The Unifont version the committed table names in its header comment.
std::string committed_version(const std::string& table)
{
    // Reads the word after the marker up to the next whitespace. An empty result means the table
    // names no version, which the test treats as an error.
    const std::string marker = "from GNU Unifont ";
    const std::size_t at = table.find(marker);
    if (at == std::string::npos) return "";
    std::istringstream rest(table.substr(at + marker.size()));
    std::string version;
    rest >> version;
    return version;
}

}  // namespace

TEST(FontConverter, PrintsTheCommittedTableFromTheUnifontItNames)
{
    if (!fs::exists(UNIFONT_HEX)) GTEST_SKIP() << "needs " << UNIFONT_HEX << " (Debian package unifont)";
    const std::string table = read_text(COMMITTED_TABLE);
    const std::string version = committed_version(table);
    ASSERT_NE(version, "") << COMMITTED_TABLE << " names no Unifont version";
    // The installed version string is only searched for the committed one, so extra text around it
    // still matches. Any other version skips the test, since its glyphs could differ.
    const std::string installed =
        program_output("dpkg-query", {"--show", "--showformat=${Version}", "unifont"});
    if (installed.find(version) == std::string::npos) {
        GTEST_SKIP() << "the table is from Unifont " << version << ", installed is " << installed;
    }

    // The version is passed in, and the header line that names it must then match the committed
    // header like every other line.
    const ProgramRun run = convert({UNIFONT_HEX.string(), version});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream printed(run.out), committed(table);
    std::string printed_line, committed_line;
    // Lines are compared one by one so that a failure names the first line that differs. The size
    // check after the loop catches output that goes on past the committed text.
    for (int line = 1; std::getline(committed, committed_line); ++line) {
        std::getline(printed, printed_line);
        ASSERT_EQ(printed_line, committed_line) << "line " << line;
    }
    EXPECT_EQ(run.out.size(), table.size());
}

TEST(FontConverter, RefusesMissingArgumentsAndUnreadableFonts)
{
    ScratchFolder folder;
    // The font holds a single glyph, for U+0041, so conversion fails on U+0020.
    write_text(folder / "narrow.hex", "0041:00000000000000000000000000000000\n");
    // Missing arguments exit with status 2 and the usage line; a file that cannot be read or that
    // lacks glyphs exits with 1.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {"no arguments", {}, 2, "usage: cp437_from_unifont"},
        {"no version", {folder / "narrow.hex"}, 2, "usage: cp437_from_unifont"},
        {"no such file", {folder / "missing.hex", "1"}, 1, "cannot read"},
        {"glyphs missing", {folder / "narrow.hex", "1"}, 1, "no 8 x 16 glyph for U+0020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}
