// The image chunks: greedy allocation within 16 slots, fills that record
// what they delivered, release at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "bmp_writer.h"
#include "machine/machine.h"
#include "platform/runtime.h"
#include "viewer_fixture.h"

namespace {

using pc98::machine;

constexpr std::uint8_t UNTOUCHED = 0xEE;

std::uint8_t fileByte(std::size_t offset) { return static_cast<std::uint8_t>(offset * 7 + offset / 251); }

class ViewerChunksTest : public fixture::ViewerTest {
protected:
    fixture::ScratchDir dir;

    ViewerChunksTest() { farHeapBytes = 64u << 20; }
    void TearDown() override {
        if (viewer.bitmapFile) streamClose(viewer.bitmapFile);
        ViewerTest::TearDown();
    }

    void openData(std::size_t bytes) {
        std::vector<std::uint8_t> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) data[i] = fileByte(i);
        fixture::writeFile("DATA.BIN", data);
        viewer.bitmapFile = streamOpen("DATA.BIN", "rb");
        ASSERT_NE(viewer.bitmapFile, nullptr);
    }

    void allocate(int chunks) {
        machine().farHeap.setBudget(static_cast<std::size_t>(chunks) * CHUNK_ALLOC_BYTES);
        ASSERT_EQ(allocateChunks(&viewer.chunkCount, viewer.chunkTable), 0);
        ASSERT_EQ(viewer.chunkCount, chunks);
        machine().farHeap.setBudget(64u << 20);   // room for the stream buffer
        for (int i = 0; i < chunks; ++i) std::fill_n(viewer.chunkTable[i], IMAGE_CHUNK_BYTES, UNTOUCHED);
    }

    // The chunk byte that holds offset `offset` of the run a fill delivered.
    std::uint8_t chunkByte(std::size_t offset) {
        return viewer.chunkTable[offset / IMAGE_CHUNK_BYTES][offset % IMAGE_CHUNK_BYTES];
    }

    int bigReads() {
        int n = 0;
        for (const std::string& line : machine().trace.lines()) n += line.rfind("int 21 ax=3f00", 0) == 0;
        return n;
    }
};

TEST_F(ViewerChunksTest, AllocationTakesEveryChunkTheHeapGivesUpToSixteen) {
    struct Case {
        std::size_t budget;
        int result;
        std::int16_t count;
    };
    const Case cases[] = {
        {0, -1, 0},
        {CHUNK_ALLOC_BYTES - 1, -1, 0},
        {CHUNK_ALLOC_BYTES, 0, 1},
        {3 * CHUNK_ALLOC_BYTES + CHUNK_ALLOC_BYTES / 2, 0, 3},
        {16 * CHUNK_ALLOC_BYTES, 0, 16},
        {40 * CHUNK_ALLOC_BYTES, 0, 16},
    };
    for (const Case& c : cases) {
        machine().settings.farHeapBytes = c.budget;
        machine().reset();
        viewer.chunkCount = 99;
        EXPECT_EQ(allocateChunks(&viewer.chunkCount, viewer.chunkTable), c.result) << c.budget;
        EXPECT_EQ(viewer.chunkCount, c.count) << c.budget;
        EXPECT_EQ(machine().farHeap.used(), static_cast<std::size_t>(c.count) * CHUNK_ALLOC_BYTES) << c.budget;
        std::set<std::uint8_t*> distinct(viewer.chunkTable, viewer.chunkTable + c.count);
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(distinct.count(nullptr), 0u);
    }
}

TEST_F(ViewerChunksTest, FreeReleasesEveryChunkAndLeavesTheTable) {
    allocate(3);
    std::uint8_t* first = viewer.chunkTable[0];
    EXPECT_EQ(freeChunks(0, viewer.chunkTable), 0);
    EXPECT_EQ(machine().farHeap.liveBlocks(), 3u) << "a count of 0 releases nothing";
    EXPECT_EQ(freeChunks(viewer.chunkCount, viewer.chunkTable), 0);
    EXPECT_EQ(machine().farHeap.liveBlocks(), 0u);
    EXPECT_EQ(viewer.chunkCount, 3);
    EXPECT_EQ(viewer.chunkTable[0], first);
}

TEST_F(ViewerChunksTest, FillRunsThroughTheChunksInOrderAndCountsWhatItRead) {
    allocate(3);
    openData(75000);
    EXPECT_EQ(fillChunks(viewer.chunkCount, viewer.chunkTable), 0);
    EXPECT_EQ(viewer.loadedBytes, 75000);
    for (std::size_t offset : {0u, 29999u, 30000u, 59999u, 60000u, 74999u})
        EXPECT_EQ(chunkByte(offset), fileByte(offset)) << offset;
    EXPECT_EQ(chunkByte(75000), UNTOUCHED) << "behind the last byte read the chunk keeps its contents";
    EXPECT_TRUE(streamEof(viewer.bitmapFile));

    machine().trace.clear();
    machine().trace.keepInMemory(true);
    EXPECT_EQ(fillChunks(viewer.chunkCount, viewer.chunkTable), 0);
    EXPECT_EQ(viewer.loadedBytes, 0) << "a fill entered at the end of the file delivers nothing";
    EXPECT_EQ(bigReads(), 0);
    EXPECT_EQ(chunkByte(0), fileByte(0));
}

TEST_F(ViewerChunksTest, DataOfExactlyAllChunksLeavesTheEndForTheNextFill) {
    allocate(2);
    openData(60000);
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 60000);
    EXPECT_FALSE(streamEof(viewer.bitmapFile));
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 0);
    EXPECT_TRUE(streamEof(viewer.bitmapFile));
    EXPECT_EQ(chunkByte(59999), fileByte(59999)) << "the previous cycle's bytes stay";
}

TEST_F(ViewerChunksTest, FillContinuesWhereTheLastStopped) {
    allocate(1);
    openData(70000);
    streamGetc(viewer.bitmapFile);   // as if the header ended at offset 1
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(chunkByte(0), fileByte(1));
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 30000);
    EXPECT_EQ(chunkByte(0), fileByte(30001));
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 9999);
    EXPECT_EQ(chunkByte(9998), fileByte(69999));
}

TEST_F(ViewerChunksTest, ReadErrorEndsTheFillWithWhatArrivedBeforeIt) {
    allocate(3);
    openData(90000);
    machine().files.failReadsAfter(40000);
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 40000);
    EXPECT_TRUE(streamError(viewer.bitmapFile));
    EXPECT_EQ(chunkByte(39999), fileByte(39999));
    EXPECT_EQ(chunkByte(40000), UNTOUCHED);
    EXPECT_EQ(chunkByte(60000), UNTOUCHED) << "the chunk after the failed read is not touched";

    machine().trace.clear();
    machine().trace.keepInMemory(true);
    fillChunks(viewer.chunkCount, viewer.chunkTable);
    EXPECT_EQ(viewer.loadedBytes, 0);
    EXPECT_EQ(bigReads(), 0) << "a stream in error reads no more";
}

}  // namespace
