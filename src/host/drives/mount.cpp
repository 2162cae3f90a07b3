#include "host/drives/mount.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "host/base/sanitise.h"
#include "host/drives/archive_volume.h"
#include "machine/disks/disk_image.h"
#include "machine/host_folder.h"
#include "machine/drives.h"

namespace host {

std::variant<std::vector<std::unique_ptr<pc98::Volume>>, std::string> mountMedium(const std::string& hostPath) {
    const std::string shown = sanitiseUtf8(hostPath);
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0) return shown + ": " + std::strerror(errno);
    std::vector<std::unique_ptr<pc98::Volume>> volumes;
    if (S_ISDIR(info.st_mode)) {
        volumes.push_back(std::make_unique<pc98::HostFolder>(hostPath));
        return volumes;
    }
    if (!S_ISREG(info.st_mode)) return shown + ": neither a folder nor an ordinary file";
    const std::size_t slash = shown.rfind('/');
    const std::string fileName = shown.substr(slash == std::string::npos ? 0 : slash + 1);
    // Read only, and without the access time where the host lets us.
    std::shared_ptr<pc98::ImageSource> image = pc98::openImageFile(hostPath);
    if (!image) return shown + ": " + std::strerror(errno);
    // A disk image by its header first: a raw floppy is only its size and a
    // boot sector, which no archive format claims. The same open file is
    // then tried as an archive.
    pc98::DiskMount disk = pc98::openDiskImage(image, fileName);
    if (disk.recognised) {
        if (!disk.error.empty()) return shown + ": " + disk.error;
        return std::move(disk.volumes);
    }
    ArchiveMount archive = mountArchive(std::move(image), fileName);
    if (!archive.error.empty()) return shown + ": " + archive.error;
    if (!archive.recognised) return shown + ": unknown kind (no disk image or archive pixvu reads)";
    volumes.push_back(std::move(archive.volume));
    return volumes;
}

std::string mountDrives(const std::vector<DriveOption>& drives, std::vector<MountedDrive>& mounted,
                        std::vector<std::string>& notes) {
    for (const DriveOption& drive : drives) {
        auto medium = mountMedium(drive.path);
        if (auto* error = std::get_if<std::string>(&medium)) return "cannot mount " + *error;
        auto& volumes = std::get<std::vector<std::unique_ptr<pc98::Volume>>>(medium);
        const std::string shown = sanitiseUtf8(drive.path);
        if (volumes.empty()) return "cannot mount " + shown + ": no DOS partition on it";
        if (drive.letter - 'A' + volumes.size() > 26) {
            return "cannot mount " + shown + ": its " + std::to_string(volumes.size()) + " partitions do not fit from " +
                   drive.letter + ": to Z:";
        }
        std::string note = shown + ":";
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            const char letter = static_cast<char>(drive.letter + i);
            for (const MountedDrive& taken : mounted) {
                if (taken.letter == letter) {
                    return std::string("cannot mount ") + shown + " on " + letter + ": it holds " +
                           sanitiseUtf8(taken.volume->describe());
                }
            }
            note += std::string(" ") + letter + ": " + sanitiseUtf8(volumes[i]->describe()) + (i + 1 < volumes.size() ? "," : "");
            mounted.push_back({letter, std::shared_ptr<pc98::Volume>(std::move(volumes[i]))});
        }
        if (volumes.size() > 1) notes.push_back(note);
    }
    return {};
}

void attachDrives(const std::vector<MountedDrive>& mounted, pc98::Drives& drives) {
    for (const MountedDrive& drive : mounted) drives.mount(drive.letter, drive.volume);
}

}  // namespace host
