#pragma once
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/base/options.h"
#include "machine/volume.h"

namespace pc98 {
class Drives;
}

namespace host {

// A folder, disk image or archive as the volumes it holds, found by its
// content: a folder is one host-folder volume, an archive libarchive reads
// one archive volume. The error is one line naming the file and why.
std::variant<std::vector<std::unique_ptr<pc98::Volume>>, std::string> mountMedium(const std::string& hostPath);

struct MountedDrive {
    char letter;
    std::shared_ptr<pc98::Volume> volume;
};

// Each --drive on its letter, a medium of several volumes on consecutive
// letters from its own. The error (empty when all mounted) is one line;
// `notes` gets a line for each medium of several volumes: which letter holds which.
std::string mountDrives(const std::vector<DriveOption>& drives, std::vector<MountedDrive>& mounted,
                        std::vector<std::string>& notes);
void attachDrives(const std::vector<MountedDrive>& mounted, pc98::Drives& drives);

}  // namespace host
