// Writes the seeds of disk_fuzz into a folder: small FAT images made by
// mkfs.fat and mtools (a folder, a picture, a Shift-JIS name, an E5h lead
// byte stored as 05h), in each container the tests' own writers make, and a
// partitioned hard disk in each hard-disk container.
// Usage: disk_seeds FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "disk_writers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: disk_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    if (!disk_writers::haveFatTools()) {
        std::fprintf(stderr, "disk_seeds: mkfs.fat and mtools are needed (scripts/setup-debian.sh)\n");
        return 1;
    }
    std::string name = (std::filesystem::temp_directory_path() / "pixvu-disk-seeds-XXXXXX").string();
    if (!::mkdtemp(name.data())) return 1;
    const std::string scratch = name;
    disk_writers::writeFile(scratch + "/p.bmp", disk_writers::pattern(3000, 1));
    disk_writers::writeFile(scratch + "/q.bmp", disk_writers::pattern(700, 2));
    const std::vector<std::string> steps = {"mmd ::/CG", "mcopy {host}/p.bmp ::/CG/KANJI.BMP", "mcopy {host}/q.bmp ::/LEAD.BMP",
                                            "mcopy {host}/q.bmp ::/GONE.BMP", "mdel ::/GONE.BMP"};
    auto image = [&](const std::string& layout, unsigned kib) {
        disk_writers::Bytes b = disk_writers::makeFat({scratch, layout, kib, steps});
        disk_writers::renameEntry(b, "KANJI   BMP", "\x8a\x47      BMP");
        disk_writers::renameEntry(b, "LEAD    BMP", "\x05\x9c\x41     BMP");
        return b;
    };
    const disk_writers::Bytes floppy = image("-F 12 -S 1024 -s 1 -R 1 -f 2 -r 64", 96);
    const disk_writers::Bytes small = image("-F 12 -S 512 -s 1 -r 32", 64);
    if (floppy.empty() || small.empty()) return 1;
    const disk_writers::Geometry g{1024, 8, 2, 6};
    std::vector<disk_writers::PartitionSpec> parts(2);
    parts[0].fat = small;
    parts[1].fat = disk_writers::asSectorsOf256(small);
    parts[1].sid = 0x81;
    const auto ide = disk_writers::partitioned(parts, 512, 17, 2);
    const auto sasi = disk_writers::partitioned(parts, 256, 33, 8);
    const std::vector<std::pair<const char*, disk_writers::Bytes>> seeds = {
        {"fdi", disk_writers::fdi(floppy, g)},
        {"d88", disk_writers::d88(floppy, g)},
        {"nfd0", disk_writers::nfd0(floppy, g)},
        {"nfd1", disk_writers::nfd1(floppy, g)},
        {"hdi", disk_writers::hdi(ide.bytes, ide.geometry)},
        {"nhd", disk_writers::nhd(ide.bytes, ide.geometry)},
        {"vhd", disk_writers::vhd(ide.bytes, ide.geometry)},
        {"thd", disk_writers::thd(sasi.bytes, sasi.geometry.cylinders)},
    };
    int written = 0;
    for (const auto& [kind, bytes] : seeds) written += disk_writers::writeFile(out + "/disk-seed-" + kind, bytes);
    std::system(("rm -rf " + disk_writers::quoted(scratch)).c_str());
    std::fprintf(stderr, "disk_seeds: %d seeds in %s\n", written, out.c_str());
    return written == static_cast<int>(seeds.size()) ? 0 : 1;
}
