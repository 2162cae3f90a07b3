#pragma once
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

#include "machine/dos_names.h"

namespace pc98 {

// DOS directory search over a host directory: find first / find next with
// the wildcards * and ? in the name part, matched against the DOS names of
// the entries (dos_names.h), single-byte letters without regard to case.
// Ordinary files only: no directories, no hidden files (names starting with
// '.'); results in the order of the host names, each by its DOS name: the
// host's own spelling in CP932, or its short name.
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

    std::vector<std::string> matches_;
    std::size_t next_ = 0;
    std::string found_;
};

// True when the DOS wildcard pattern matches the DOS name: '?' is one whole
// character, single- or double-byte, and nothing at the end of the name or
// extension part; only single-byte letters fold.
bool matchesDosPattern(const std::string& pattern, const std::string& name);

struct ResolvedDosPath {
    std::string host;     // the host path
    std::string display;  // the DOS path as a person reads it, in UTF-8; short names by the host's spelling
};

// Turns a DOS path (with '\' or '/', any case, CP932) into the host path of
// an existing entry: each component as spelled, else by the UTF-8 form of
// its name, else by the entry whose DOS name it is, the same bytes first,
// then without regard to single-byte case. When nothing matches, the path as
// it is with its separators as '/'.
ResolvedDosPath resolveDosPathForDisplay(const std::string& dosPath);
std::string resolveDosPath(const std::string& dosPath);

}  // namespace pc98
