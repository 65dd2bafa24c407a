// key_script_test.cpp - parsing --keys and handing the keys over on time.
#include "host/key_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t S = 1000000000;  // one second in nanoseconds

struct GoodCase {
    const char* spec;
    std::vector<KeyEvent> expected;
};

const GoodCase GOOD_CASES[] = {
    {"esc@0", {{0, 0x01}}},
    {"ESC@1.5", {{S + S / 2, 0x01}}},
    {"enter@2-3", {{2 * S, 0x1C}, {3 * S, 0x9C}}},
    {"space@.25", {{S / 4, 0x39}}},
    {"tab@7.", {{7 * S, 0x0F}}},
    {" ctrl@1 , alt@0.5 ", {{S / 2, 0x38}, {S, 0x1D}}},
    {"up@1,down@1,left@1,right@1", {{S, 0x48}, {S, 0x50}, {S, 0x4B}, {S, 0x4D}}},
    {"esc@0.000000001", {{1, 0x01}}},
    {"esc@0.0000000019", {{1, 0x01}}},  // past nanoseconds is dropped
    {"space@1-4,esc@2", {{S, 0x39}, {2 * S, 0x01}, {4 * S, 0xB9}}},
    {"esc@1-2,esc@1.5", {{S, 0x01}, {S + S / 2, 0x01}, {2 * S, 0x81}}},
    {"esc@999999999", {{999999999 * S, 0x01}}},
};

struct BadCase {
    const char* spec;
    const char* named;  // the item the message must name
};

const BadCase BAD_CASES[] = {
    {"", "empty item"},
    {"esc@1,", "empty item"},
    {"esc", "\"esc\""},
    {"escape@1", "\"escape@1\""},
    {"f1@1", "\"f1@1\""},
    {"esc@", "\"esc@\""},
    {"esc@-1", "\"esc@-1\""},
    {"esc@+1", "\"esc@+1\""},
    {"esc@1s", "\"esc@1s\""},
    {"esc@.", "\"esc@.\""},
    {"esc@1e3", "\"esc@1e3\""},
    {"esc@2-1", "\"esc@2-1\""},
    {"esc@2-2", "\"esc@2-2\""},
    {"esc@1-", "\"esc@1-\""},
    {"esc@1-2-3", "\"esc@1-2-3\""},
    {"esc@1000000000", "\"esc@1000000000\""},
    {"space@1,tab@x", "\"tab@x\""},
};

std::vector<std::uint8_t> sent;
void record(std::uint8_t scan_code) { sent.push_back(scan_code); }

}  // namespace

TEST(KeyScript, ParsesGoodSpecsIntoTimedScanCodes)
{
    for (const GoodCase& c : GOOD_CASES) {
        SCOPED_TRACE(c.spec);
        KeyScript script;
        std::string error;
        ASSERT_TRUE(host_key_script_parse(c.spec, &script, &error)) << error;
        ASSERT_EQ(script.events.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(script.events[i].time_ns, c.expected[i].time_ns) << "event " << i;
            EXPECT_EQ(script.events[i].scan_code, c.expected[i].scan_code) << "event " << i;
        }
    }
}

TEST(KeyScript, RefusesBadSpecsNamingTheItem)
{
    for (const BadCase& c : BAD_CASES) {
        SCOPED_TRACE(c.spec);
        KeyScript script;
        std::string error;
        EXPECT_FALSE(host_key_script_parse(c.spec, &script, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_NE(error.find("--keys"), std::string::npos) << error;
    }
}

TEST(KeyScript, DeliversEachEventWhenItsTimeHasComeAndRepeatsHeldKeys)
{
    KeyScript script;
    std::string error;
    ASSERT_TRUE(host_key_script_parse("esc@1-2,space@1", &script, &error)) << error;
    sent.clear();
    host_key_script_deliver(script, S - 1, record);
    EXPECT_TRUE(sent.empty());
    host_key_script_deliver(script, S, record);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x01, 0x39}));
    host_key_script_deliver(script, S, record);
    EXPECT_EQ(sent.size(), 2u);
    // A later poll repeats both held keys, then hands over the release that is due; after
    // it only space is held and repeated.
    host_key_script_deliver(script, 100 * S, record);
    host_key_script_deliver(script, 200 * S, record);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x01, 0x39, 0x01, 0x39, 0x81, 0x39}));
}
