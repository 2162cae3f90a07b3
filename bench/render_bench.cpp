// A 640 x 480 picture of each depth and layout drawn into video memory:
// from chunk data already loaded, and from a BMP file through the whole
// load cycle (header, palette, clearing, fills, passes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/file_loop.h"
#include "app/viewer_state.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/chunk_buffer.h"
#include "bmp_writer.h"
#include "display/screen.h"
#include "machine/machine.h"
#include "platform/runtime.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

std::vector<std::uint8_t> pixelData(int depth)
{
    std::mt19937 random(static_cast<unsigned>(depth));
    std::vector<std::uint8_t> data(fixture::bmpRowBytes(WIDTH, depth) * HEIGHT);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

void resetViewer(int layout)
{
    pc98::machine().settings = {};
    pc98::machine().reset();
    viewer = {};
    viewer.paletteDivisor = 1;
    viewer.screenLines = 480;  // /V: every row of the picture is shown
    viewer.layout = static_cast<std::int16_t>(layout);
    viewer.waitForKey = 0;
}

void startPicture()
{
    viewer.drawColumn = 0;
    viewer.drawRow = HEIGHT - 1;
    viewer.tileStartColumn = 0;
    viewer.tileStartRow = HEIGHT - 1;
    viewer.pictureDone = 0;
}

void setLabel(benchmark::State& state)
{
    static const char* const LAYOUTS[] = {"", "normal", "centre", "tile"};
    state.SetLabel(std::to_string(state.range(0)) + " bit, " + LAYOUTS[state.range(1)]);
}

// Passes over chunks that already hold the data: each pass its own set of
// 16 chunks, so nothing is copied while the clock runs.
void BM_ChunksToVideoMemory(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    resetViewer(static_cast<int>(state.range(1)));
    viewer.bitsPerPixel = static_cast<std::int16_t>(depth);
    viewer.imageWidth = WIDTH;
    viewer.imageHeight = HEIGHT;
    viewer.chunkCount = MAX_CHUNKS;

    const std::vector<std::uint8_t> data = pixelData(depth);
    const std::size_t passBytes = std::size_t{MAX_CHUNKS} * IMAGE_CHUNK_BYTES;
    struct Pass {
        std::vector<std::vector<std::uint8_t>> chunks;
        std::uint8_t* table[MAX_CHUNKS];
        std::int32_t bytes;
    };
    std::vector<Pass> passes((data.size() + passBytes - 1) / passBytes);
    for (std::size_t p = 0; p < passes.size(); ++p) {
        Pass& pass = passes[p];
        pass.chunks.assign(MAX_CHUNKS, std::vector<std::uint8_t>(CHUNK_ALLOC_BYTES));
        std::size_t from = p * passBytes;
        std::size_t to = std::min(data.size(), from + passBytes);
        for (std::size_t i = from; i < to; ++i)
            pass.chunks[(i - from) / IMAGE_CHUNK_BYTES][(i - from) % IMAGE_CHUNK_BYTES] = data[i];
        for (int c = 0; c < MAX_CHUNKS; ++c) pass.table[c] = pass.chunks[c].data();
        pass.bytes = static_cast<std::int32_t>(to - from);
    }

    for (auto _ : state) {
        startPicture();
        for (Pass& pass : passes) {
            std::copy(pass.table, pass.table + MAX_CHUNKS, viewer.chunkTable);
            viewer.loadedBytes = pass.bytes;
            drawLoadedData();
        }
        if (viewer.pictureDone != 1) state.SkipWithError("picture not complete");
        benchmark::DoNotOptimize(pc98::machine().video.bytes.data());
    }
    setLabel(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Open, signature, header and palette, clearing and every load cycle.
void BM_FileToVideoMemory(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    fixture::ScratchDir directory;
    fixture::BmpLayout bmp;
    bmp.width = WIDTH;
    bmp.height = HEIGHT;
    bmp.bitCount = static_cast<std::uint16_t>(depth);
    if (depth <= 8) bmp.palette.resize(std::size_t{1} << depth, fixture::BmpColour{10, 20, 30, 0});
    bmp.pixels = pixelData(depth);
    const std::string path = directory.file("BENCH.BMP");
    fixture::writeBmp(path, bmp);

    resetViewer(static_cast<int>(state.range(1)));
    if (allocateChunks(&viewer.chunkCount, viewer.chunkTable) != 0) {
        state.SkipWithError("no chunks");
        return;
    }
    for (auto _ : state) {
        if (openBitmapFile(path.c_str()) != 0 || checkBitmapSignature() != 0) {
            state.SkipWithError("cannot open the picture");
            break;
        }
        showPicture();
        streamClose(viewer.bitmapFile);
        if (viewer.pictureDone != 1) state.SkipWithError("picture not complete");
    }
    freeChunks(viewer.chunkCount, viewer.chunkTable);
    setLabel(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bmp.pixels.size()));
}

void depthsAndLayouts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"depth", "layout"});
    for (int depth : {1, 4, 8, 24})
        for (int layout : {LAYOUT_NORMAL, LAYOUT_CENTRE, LAYOUT_TILE}) benchmark->Args({depth, layout});
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ChunksToVideoMemory)->Apply(depthsAndLayouts);
BENCHMARK(BM_FileToVideoMemory)->Apply(depthsAndLayouts);

}  // namespace

BENCHMARK_MAIN();
