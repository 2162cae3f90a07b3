#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/disks/image_source.h"
#include "machine/volume.h"

namespace host {

struct ArchiveMount {
    std::unique_ptr<pc98::Volume> volume;
    bool recognised = false;  // false: no archive libarchive reads (the caller says "unknown kind")
    std::string error;        // a recognised archive that cannot be read, or libarchive missing: why
};

// An LZH, ZIP, 7z or ISO 9660 archive as a DOS volume, its directory read
// once here: names stored as bytes are CP932, names stored in Unicode take
// their CP932 form or a ~N alias, as host names do; ISO's ";1" goes. An open
// reads its member from the archive as it is read, and damage met there is a
// read fault.
// The source is the disk readers' (pc98::openImageFile, imageFromBytes).
ArchiveMount mountArchive(std::shared_ptr<pc98::ImageSource> source, const std::string& shownName);

}  // namespace host
