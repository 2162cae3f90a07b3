#pragma once
#include <string>
#include <vector>

#include "machine/dos_names.h"
#include "machine/drives.h"

namespace pc98 {

// DOS directory search over a drive (drives.h): find first / find next
// with the wildcards * and ? in the name part, matched against the DOS names
// of the directory's entries, single-byte letters without regard to case.
// Ordinary files, and hidden, system or directory entries only when the
// attributes ask for them; results in the order the volume lists them (a
// host folder: the order of the host names).
class FileSearch {
public:
    explicit FileSearch(Drives& drives) : drives_(drives) {}

    // Starts a search; false when nothing matches. `dosPath` may use '\' or
    // '/' between directories and an optional drive prefix "A:".
    bool findFirst(const std::string& dosPath, unsigned attributes);
    bool findNext();
    const std::string& foundName() const { return found_; }  // name part only
    void reset();

private:
    std::vector<std::string> searchDirectory(const std::string& dosPath, unsigned attributes);

    Drives& drives_;
    std::vector<std::string> matches_;
    std::size_t next_ = 0;
    std::string found_;
};

// True when the DOS wildcard pattern matches the DOS name: '?' is one whole
// character, single- or double-byte, and nothing at the end of the name or
// extension part; only single-byte letters fold.
bool matchesDosPattern(const std::string& pattern, const std::string& name);

}  // namespace pc98
