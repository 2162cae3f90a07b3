#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/volume.h"

namespace host {

// Bytes of an archive, read at offsets; never written.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual std::uint64_t size() const = 0;
    // Bytes read (short only at the end), or -1 when the host fails.
    virtual long readAt(std::uint64_t offset, void* into, std::size_t count) = 0;
};

// A host file opened read-only (without touching its access time where the
// host allows): nullptr and why when it cannot be opened.
std::unique_ptr<ArchiveSource> openArchiveFile(const std::string& hostPath, std::string& whyNot);
// The same over bytes in memory (the fuzz target's).
std::unique_ptr<ArchiveSource> archiveBytes(std::string bytes);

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
ArchiveMount mountArchive(std::unique_ptr<ArchiveSource> source, const std::string& shownName);

}  // namespace host
