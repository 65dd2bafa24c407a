// heap.cpp - the DOS far heap: one host block per allocation, under a byte budget.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <cstdlib>
#include <unordered_map>

constexpr std::uint32_t CONVENTIONAL_MEMORY_BYTES = 640 * 1024;

struct FarBlock {
    std::uint32_t bytes;
    std::uint32_t power_on;  // the power-on that handed it out
};

static std::unordered_map<void*, FarBlock> blocks;
static std::uint32_t heap_limit = CONVENTIONAL_MEMORY_BYTES;
static std::uint32_t heap_in_use = 0;
// Blocks from before the last power-on are still freed when their owner lets them go, but
// they no longer count against the budget.
static std::uint32_t power_on_count = 0;
static bool ems_installed = false;

void heap_power_on()
{
    ++power_on_count;
    heap_limit = CONVENTIONAL_MEMORY_BYTES;
    heap_in_use = 0;
    ems_installed = false;
}

void heap_release_program()
{
    for (auto block = blocks.begin(); block != blocks.end();) {
        if (block->second.power_on != power_on_count) {
            ++block;
            continue;
        }
        std::free(block->first);
        block = blocks.erase(block);
    }
    heap_in_use = 0;
}

void* pc_far_alloc(std::uint32_t bytes)
{
    // farmalloc(0) gives nothing, as the C library always did.
    if (bytes == 0 || heap_in_use > heap_limit || bytes > heap_limit - heap_in_use) {
        return nullptr;
    }
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    blocks[block] = FarBlock{bytes, power_on_count};
    heap_in_use += bytes;
    return block;
}

void pc_far_free(void* block)
{
    if (block == nullptr) return;
    const auto found = blocks.find(block);
    if (found == blocks.end()) {
        pc_fatal("far_free: %p is not a block of the far heap", block);
    }
    if (found->second.power_on == power_on_count) heap_in_use -= found->second.bytes;
    blocks.erase(found);
    std::free(block);
}

bool pc_ems_configured()
{
    return ems_installed;
}

void heap_set_limit(std::uint32_t bytes)
{
    heap_limit = bytes;
}

std::uint32_t heap_bytes_in_use()
{
    return heap_in_use;
}

void heap_set_ems(bool present)
{
    ems_installed = present;
}
