#include "machine/disks/disk_image.h"

#include "machine/disks/bytes.h"
#include "machine/disks/disk_layout.h"
#include "machine/disks/fat_volume.h"

namespace pc98 {
namespace {

using disks::DiskLayout;

// The PC-98 partition table: after the IPL, 16 entries of 32 bytes (boot
// byte, system byte, 2 unused, the IPL's sector/head/cylinder, the start's
// and the end's, a 16-byte name), places in the disk's own geometry with
// sectors counted from 0. MS-DOS gives a drive letter to each active DOS
// partition (system byte bit 7), in table order.
struct Partition {
    int number = 0;  // 1-based place in the table
    std::uint64_t start = 0, end = 0;
};

std::vector<Partition> partitionTable(DiskLayout& disk) {
    const DiskLayout::Geometry& g = disk.geometry();
    const std::uint64_t sector = g.sectorBytes, track = std::uint64_t{g.sectorsPerTrack} * sector,
                        cylinder = track * g.heads;
    // The table is the second 512 bytes on disks of 256- and 512-byte
    // sectors, the second sector on larger ones.
    const std::uint64_t at = sector > 512 ? sector : 512;
    std::uint8_t table[512];
    std::vector<Partition> out;
    if (!disk.read(at, table, sizeof table)) return out;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = table + 32 * i;
        const std::uint8_t mid = p[0], sid = p[1];
        if ((mid & 0x7F) == 0 || !(sid & 0x80)) continue;  // empty, or sleeping
        const std::uint32_t ss = p[8], sh = p[9], sc = disks::le16(p + 10);
        const std::uint32_t es = p[12], eh = p[13], ec = disks::le16(p + 14);
        if (ss >= g.sectorsPerTrack || sh >= g.heads || es >= g.sectorsPerTrack || eh >= g.heads) continue;
        Partition part;
        part.number = i + 1;
        part.start = sc * cylinder + sh * track + ss * sector;
        // An end given as sector 0 of head 0 stands for the whole of its cylinder.
        part.end = es == 0 && eh == 0 ? (ec + 1) * cylinder : ec * cylinder + eh * track + (es + 1) * sector;
        if (part.start < part.end && part.start < disk.size()) out.push_back(part);
    }
    return out;
}

}  // namespace

DiskMount openDiskImage(std::shared_ptr<ImageSource> source, const std::string& shownName) {
    DiskMount mount;
    if (!source) return mount;
    disks::Recognised found = disks::recogniseContainer(std::move(source));
    if (!found.disk) {
        mount.recognised = found.recognised;
        mount.error = found.error;
        return mount;
    }
    std::shared_ptr<DiskLayout> disk = found.disk;
    const bool raw = !found.recognised;
    std::string why;
    if (!disk->hardDisk()) {
        if (auto volume = disks::mountFat(disk, 0, disk->size(), "on " + shownName, why))
            mount.volumes.push_back(std::move(volume));
        // A raw image is one only when its content says so.
        mount.recognised = !raw || !mount.volumes.empty();
        if (mount.volumes.empty() && mount.recognised) mount.error = disk->kind() + " image: " + why;
        return mount;
    }
    mount.recognised = true;
    std::string firstWhy;
    for (const Partition& part : partitionTable(*disk)) {
        auto volume = disks::mountFat(disk, part.start, part.end,
                                      "partition " + std::to_string(part.number) + " of " + shownName, why);
        if (volume)
            mount.volumes.push_back(std::move(volume));
        else if (firstWhy.empty())
            firstWhy = "partition " + std::to_string(part.number) + ": " + why;
    }
    // A hard disk formatted without a partition table, as a big floppy.
    if (mount.volumes.empty() && firstWhy.empty()) {
        if (auto volume = disks::mountFat(disk, 0, disk->size(), "on " + shownName, why))
            mount.volumes.push_back(std::move(volume));
        else
            firstWhy = "no DOS partition";
    }
    if (mount.volumes.empty()) mount.error = disk->kind() + " image: " + firstWhy;
    return mount;
}

}  // namespace pc98
