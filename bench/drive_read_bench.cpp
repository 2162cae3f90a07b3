// A picture read from a drive against the same picture from a host file:
// the viewer's whole load (open, header, palette, every load cycle) of the
// 640 x 400 8-bit picture of bench_pictures.h, from the
// host folder and from a ZIP (deflated, as bsdtar makes it, and stored) and an LZH (lha)
// mounted on B:, taken in turn in each iteration so that a load that comes
// and goes falls on both. The counters give each one's mean time and their
// ratio. The archive's mount (libarchive's loading, its directory) is
// outside the clock: it is once a run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_pictures.h"
#include "host/drives/mount.h"
#include "machine/machine.h"
#include "viewer/bitmap/bmp_reader.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "viewer/program/file_loop.h"
#include "viewer/state/viewer_state.h"

namespace {

namespace fs = std::filesystem;

double loadSeconds(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    if (openBitmapFile(path.c_str()) != 0 || checkBitmapSignature() != 0) return -1;
    showPicture();
    streamClose(viewer.bitmapFile);
    if (viewer.pictureDone != 1) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fromArchive(benchmark::State& state, const char* kind) {
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const fs::path host = bench::pictureFile(picture);
    const fs::path folder = host.parent_path();
    const std::string archive = (folder / (std::string("pictures.") + kind)).string();
    const std::string tool = std::string(kind) == "lzh"        ? "lha aq"
                             : std::string(kind) == "stored.zip" ? "bsdtar --options zip:compression=store -a -cf"
                                                                 : "bsdtar -a -cf";
    const std::string make =
        "cd '" + folder.string() + "' && " + tool + " '" + archive + "' '" + std::string(picture.name) + "'";
    if (!fs::exists(archive) && std::system((make + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("no lha or bsdtar (scripts/setup-debian.sh)");
        return;
    }
    auto mounted = host::mountMedium(archive);
    if (!std::holds_alternative<std::vector<std::unique_ptr<pc98::Volume>>>(mounted)) {
        state.SkipWithError(std::get<std::string>(mounted).c_str());
        return;
    }
    pc98::machine().settings = {};
    pc98::machine().reset();
    pc98::machine().drives.mount('B', std::move(std::get<std::vector<std::unique_ptr<pc98::Volume>>>(mounted)[0]));
    viewer = {};
    viewer.paletteDivisor = 1;
    viewer.screenLines = static_cast<std::int16_t>(picture.height);
    viewer.layout = 1;
    if (allocateChunks(&viewer.chunkCount, viewer.chunkTable) != 0) {
        state.SkipWithError("no chunks");
        return;
    }
    const std::string onDrive = std::string("B:") + picture.name;
    double hostTotal = 0, driveTotal = 0;
    for (auto _ : state) {
        const double fromHost = loadSeconds(host.string());
        const double fromDrive = loadSeconds(onDrive);
        if (fromHost < 0 || fromDrive < 0) {
            state.SkipWithError("picture not shown");
            break;
        }
        hostTotal += fromHost;
        driveTotal += fromDrive;
        benchmark::DoNotOptimize(pc98::machine().video.data());
    }
    freeChunks(viewer.chunkCount, viewer.chunkTable);
    pc98::machine().drives.unmountAll();
    const double n = static_cast<double>(state.iterations());
    state.counters["host_us"] = hostTotal / n * 1e6;
    state.counters["drive_us"] = driveTotal / n * 1e6;
    state.counters["ratio"] = hostTotal > 0 ? driveTotal / hostTotal : 0;
    state.SetLabel(std::to_string(picture.depth) + " bit, " + kind);
}

void zip(benchmark::State& state) { fromArchive(state, "zip"); }
void storedZip(benchmark::State& state) { fromArchive(state, "stored.zip"); }
void lzh(benchmark::State& state) { fromArchive(state, "lzh"); }

BENCHMARK(zip)->Arg(8)->ArgName("depth")->Unit(benchmark::kMillisecond);
BENCHMARK(storedZip)->Arg(8)->ArgName("depth")->Unit(benchmark::kMillisecond);
BENCHMARK(lzh)->Arg(8)->ArgName("depth")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
