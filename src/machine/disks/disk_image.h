#pragma once
#include <memory>
#include <string>
#include <vector>

#include "machine/disks/image_source.h"  // openImageFile, imageFromBytes
#include "machine/volume.h"

namespace pc98 {

struct DiskMount {
    std::vector<std::unique_ptr<Volume>> volumes;
    std::string error;  // one line, without the image's name
    bool recognised = false;
};

// Recognises the container by its content (raw 2HD/2HC/1.44M/2DD, FDI, D88,
// NFD r0/r1, HDI, NHD, THD, HDD), reads the PC-98 partition table of hard
// disks and mounts each FAT partition, in order. `recognised` false: not a
// disk image (the caller tries archives); true with `error` set: a damaged
// image, the error says why in one line. `shownName` (UTF-8) goes into the
// volumes' describe().
DiskMount openDiskImage(std::shared_ptr<ImageSource> source, const std::string& shownName);

}  // namespace pc98
