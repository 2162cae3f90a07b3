// A picture read from a PC-98 hard-disk image against the same picture read
// from a host file, as the program reads it (its first 4 KiB, then 30000-byte
// chunks), open to close; and the mount of a 40 MB hard-disk image. The
// image is made once by mkfs.fat and mtools in the tests' HDI writer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disk_writers.h"
#include "machine/disks/disk_image.h"

namespace {

constexpr std::size_t kPictureBytes = 640 * 400 + 1078;  // an 8-bit 640 x 400 BMP

struct Files {
    std::string folder, picture, image;
    bool made = false;
};

const Files& files() {
    static Files f = [] {
        Files f;
        std::string name = (std::filesystem::temp_directory_path() / "pixvu-disk-bench-XXXXXX").string();
        if (!disk_writers::haveFatTools() || !::mkdtemp(name.data())) return f;
        f.folder = name;
        f.picture = f.folder + "/p.bmp";
        f.image = f.folder + "/disk.hdi";
        disk_writers::writeFile(f.picture, disk_writers::pattern(kPictureBytes, 1));
        disk_writers::writeFile(f.folder + "/other.bmp", disk_writers::pattern(kPictureBytes, 2));
        std::vector<std::string> steps = {"mmd ::/CG"};
        for (int i = 0; i < 100; ++i) steps.push_back("mcopy {host}/other.bmp ::/CG/O" + std::to_string(i) + ".BMP");
        steps.push_back("mcopy {host}/p.bmp ::/CG/P.BMP");
        std::vector<disk_writers::PartitionSpec> parts(1);
        parts[0].fat = disk_writers::makeFat({f.folder, "-F 16 -S 1024 -s 2", 40 * 1024, steps});
        if (parts[0].fat.empty()) return f;
        auto disk = disk_writers::partitioned(parts, 512, 17, 8);
        f.made = disk_writers::writeFile(f.image, disk_writers::hdi(disk.bytes, disk.geometry));
        static const std::string* made = new std::string(f.folder);  // outlives the statics' destructors
        std::atexit([] { std::system(("rm -rf " + disk_writers::quoted(*made)).c_str()); });
        return f;
    }();
    return f;
}

bool ready(benchmark::State& state) {
    if (!files().made) state.SkipWithError("no disk image: mkfs.fat and mtools are needed");
    return files().made;
}

// Reads `size` bytes as the viewer does: 4 KiB, then 30000 at a time.
template <typename Read>
std::size_t readAsTheViewer(std::size_t size, std::vector<unsigned char>& buffer, Read read) {
    std::size_t at = 0, chunk = 4096;
    while (at < size) {
        long got = read(at, buffer.data(), chunk);
        if (got <= 0) break;
        at += static_cast<std::size_t>(got);
        chunk = 30000;
    }
    return at;
}

void BM_PictureFromHostFile(benchmark::State& state) {
    if (!ready(state)) return;
    std::vector<unsigned char> buffer(30000);
    for (auto _ : state) {
        int fd = ::open(files().picture.c_str(), O_RDONLY);
        std::size_t got = readAsTheViewer(kPictureBytes, buffer, [&](std::size_t, void* into, std::size_t n) {
            return static_cast<long>(::read(fd, into, n));
        });
        ::close(fd);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

void BM_PictureFromDiskImage(benchmark::State& state) {
    if (!ready(state)) return;
    pc98::DiskMount m = pc98::openDiskImage(pc98::openImageFile(files().image), "disk.hdi");
    if (m.volumes.empty()) {
        state.SkipWithError(("cannot mount: " + m.error).c_str());
        return;
    }
    pc98::Volume& volume = *m.volumes[0];
    std::vector<unsigned char> buffer(30000);
    for (auto _ : state) {
        auto file = volume.open({"CG", "P.BMP"});
        std::size_t got = readAsTheViewer(file->size(), buffer, [&](std::size_t at, void* into, std::size_t n) {
            return file->read(at, into, n);
        });
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

// Opening the 40 MB image, its partition table and FAT, and the listing of
// the root and of a folder of 101 pictures.
void BM_MountHardDisk40MB(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        pc98::DiskMount m = pc98::openDiskImage(pc98::openImageFile(files().image), "disk.hdi");
        auto root = m.volumes.at(0)->list({});
        auto cg = m.volumes.at(0)->list({"CG"});
        benchmark::DoNotOptimize(cg->size() + root->size());
    }
}

BENCHMARK(BM_PictureFromHostFile);
BENCHMARK(BM_PictureFromDiskImage);
BENCHMARK(BM_MountHardDisk40MB);

}  // namespace
