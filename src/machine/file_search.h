#pragma once
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pc98 {

// DOS directory search over a host directory: find first / find next with
// the wildcards * and ? in the name part, matched case-insensitively.
// Ordinary files only: no directories, no hidden files (names starting with
// '.'); results in name order, each with the host's own spelling.
class FileSearch {
public:
    // Starts a search; false when nothing matches. `dosPath` may use '\' or '/'
    // between directories and an optional drive prefix "A:" (taken as the
    // current directory's drive).
    bool findFirst(const std::string& dosPath, unsigned attributes);
    bool findNext();
    const std::string& foundName() const { return found_; }  // name part only
    void reset();

private:
    std::vector<std::string> searchDirectory(const std::string& dosPath, unsigned attributes);
    const std::vector<std::string>& listing(const std::string& directory);

    std::vector<std::string> matches_;
    std::size_t next_ = 0;
    std::string found_;
    std::string cachedDirectory_;          // the last directory listed, while unchanged
    dev_t cachedDevice_ = 0;
    ino_t cachedInode_ = 0;
    timespec cachedModified_{};
    std::vector<std::string> cachedNames_;
};

// True when the DOS wildcard pattern matches the name (case-insensitive).
bool matchesDosPattern(const std::string& pattern, const std::string& name);

// Turns a DOS path (with '\' or '/', any case) into the host path of an
// existing entry, matching each component case-insensitively where the exact
// spelling does not exist. Returns the path unchanged (with '\' turned into
// '/') when nothing matches.
std::string resolveDosPath(const std::string& dosPath);

}  // namespace pc98
