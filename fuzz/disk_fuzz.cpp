// Arbitrary bytes as a disk image, through the road a drive takes: the
// container by its content, the partition table, each FAT volume mounted,
// every directory listed and every file read to its end. Damage must come
// out as a mount error, an unreadable directory or a read fault; anything
// else (a crash, a sanitizer report, a hang, a broken promise of the
// interface) aborts, so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "machine/disks/disk_image.h"

namespace {

// A tree that names one directory from many places is damage the volume
// lets through (each listing is cheap, their number is not): the walk
// stops after this many.
constexpr int kMostDirectories = 512;

void check(bool ok) {
    if (!ok) std::abort();
}

void readFile(pc98::Volume& volume, const std::vector<std::string>& path, std::uint32_t listedSize) {
    auto file = volume.open(path);
    check(file != nullptr);
    check(file->size() == listedSize);
    std::vector<std::uint8_t> buffer(32768);
    std::uint64_t at = 0;
    while (at < file->size()) {
        long got = file->read(at, buffer.data(), buffer.size());
        if (got < 0) return;  // a read fault
        check(got > 0 && static_cast<std::uint64_t>(got) <= buffer.size() && at + got <= file->size());
        at += static_cast<std::uint64_t>(got);
    }
    check(file->read(at, buffer.data(), buffer.size()) == 0);
}

void walk(pc98::Volume& volume, std::vector<std::string>& path, int& directories) {
    if (++directories > kMostDirectories) return;
    auto entries = volume.list(path);
    if (!entries) return;
    std::set<std::string> seen;
    for (const pc98::VolumeEntry& e : *entries) {
        check(!e.name.empty() && e.name != "." && e.name != "..");
        // A damaged directory can hold one name twice: a path names the first.
        if (!seen.insert(e.name).second) continue;
        path.push_back(e.name);
        if (e.isDirectory()) {
            check(volume.open(path) == nullptr);
            walk(volume, path, directories);
        } else {
            readFile(volume, path, e.size);
        }
        path.pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc98::DiskMount m = pc98::openDiskImage(pc98::imageFromBytes({data, data + size}), "fuzz.img");
    check(m.recognised || (m.volumes.empty() && m.error.empty()));
    check(m.volumes.empty() == !m.error.empty() || !m.recognised);
    check(m.error.find('\n') == std::string::npos);
    for (auto& volume : m.volumes) {
        check(!volume->describe().empty());
        std::vector<std::string> path;
        int directories = 0;
        walk(*volume, path, directories);
    }
    return 0;
}
