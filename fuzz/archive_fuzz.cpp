// libFuzzer target: an archive (LZH, ZIP, 7z, ISO 9660) mounted as a drive
// through libarchive, every directory listed and every member read to its
// end. Damage must be a line at the mount or a read fault, never a crash,
// a hang or a member read past its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/drives/archive_volume.h"

namespace {

void walk(pc98::Volume& volume, std::vector<std::string>& path, int depth) {
    if (depth > 16) return;
    std::optional<std::vector<pc98::VolumeEntry>> entries = volume.list(path);
    if (!entries) return;
    for (const pc98::VolumeEntry& entry : *entries) {
        path.push_back(entry.name);
        if (entry.isDirectory()) {
            walk(volume, path, depth + 1);
        } else if (std::unique_ptr<pc98::VolumeFile> file = volume.open(path)) {
            std::uint64_t at = 0;
            char buffer[4096];
            // Bounded: a member's stated size may be huge.
            for (int reads = 0; reads < 256; ++reads) {
                const long got = file->read(at, buffer, sizeof buffer);
                if (got <= 0) break;
                at += static_cast<std::uint64_t>(got);
                if (at > file->size()) std::abort();  // read past its size
            }
        }
        path.pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::ArchiveMount mount =
        host::mountArchive(pc98::imageFromBytes(std::vector<std::uint8_t>(data, data + size)), "fuzz");
    if (!mount.volume) return 0;
    std::vector<std::string> path;
    walk(*mount.volume, path, 0);
    return 0;
}
