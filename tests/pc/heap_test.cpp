// heap_test.cpp - the far heap's budget, its blocks, and what a reset does to them.
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Heap, BlocksAreGivenUntilTheBudgetWouldBePassedAndFreeingGivesTheBytesBack)
{
    pc_test_reset();
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
    // Two 64001-byte buffers fit in 640 KiB with room to spare; blocks over 64 KiB are fine.
    void* first = pc_far_alloc(64001);
    void* second = pc_far_alloc(200000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(second, 0xAB, 200000);
    EXPECT_EQ(pc_test_heap_in_use(), 264001u);

    const std::uint32_t room = 640 * 1024 - 264001;
    EXPECT_EQ(pc_far_alloc(room + 1), nullptr);
    EXPECT_EQ(pc_test_heap_in_use(), 264001u);
    void* rest = pc_far_alloc(room);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(pc_far_alloc(1), nullptr);
    EXPECT_EQ(pc_far_alloc(0xFFFFFFFF), nullptr);

    pc_far_free(second);
    EXPECT_EQ(pc_test_heap_in_use(), 64001u + room);
    void* again = pc_far_alloc(200000);
    EXPECT_NE(again, nullptr);
    pc_far_free(again);
    pc_far_free(rest);
    pc_far_free(first);
    pc_far_free(nullptr);
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
    EXPECT_EQ(pc_far_alloc(0), nullptr);
}

TEST(Heap, ALimitSetByATestRefusesWhatWouldPassItAndAResetRestores640KiB)
{
    pc_test_reset();
    pc_test_set_heap_limit(64000);
    EXPECT_EQ(pc_far_alloc(64001), nullptr);
    void* block = pc_far_alloc(64000);
    ASSERT_NE(block, nullptr);
    // A limit lowered below what is in use refuses everything, without wrapping around.
    pc_test_set_heap_limit(100);
    EXPECT_EQ(pc_far_alloc(1), nullptr);

    // A block from before the reset can still be freed; it no longer counts.
    pc_test_reset();
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
    void* fresh = pc_far_alloc(640 * 1024);
    ASSERT_NE(fresh, nullptr);
    pc_far_free(block);
    EXPECT_EQ(pc_test_heap_in_use(), 640u * 1024);
    pc_far_free(fresh);
}

TEST(Heap, EmsIsOffAfterAReset)
{
    pc_test_set_ems(true);
    pc_test_reset();
    EXPECT_EQ(kit_ems_present(), 0);
    pc_test_set_ems(true);
    EXPECT_EQ(kit_ems_present(), 1);
    pc_test_reset();
}

using HeapDeathTest = ::testing::Test;

TEST_F(HeapDeathTest, FreeingWhatTheHeapDidNotGiveStopsTheMachine)
{
    pc_test_reset();
    static int not_a_block;
    EXPECT_EXIT(pc_far_free(&not_a_block), ::testing::ExitedWithCode(3),
                "tavrel: machine: far_free: .* is not a block of the far heap");
    void* block = pc_far_alloc(16);
    pc_far_free(block);
    EXPECT_EXIT(pc_far_free(block), ::testing::ExitedWithCode(3), "is not a block");
}

}  // namespace
