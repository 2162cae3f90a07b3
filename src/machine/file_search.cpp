#include "machine/file_search.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "machine/dos_names.h"

namespace pc98 {

namespace {

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// True when the run of '?' at pattern[p] ends the name or the extension part.
bool questionsEndPart(std::string_view pattern, std::size_t p) {
    while (p < pattern.size() && pattern[p] == '?') ++p;
    return p == pattern.size() || pattern[p] == '.';
}

std::size_t skipQuestions(std::string_view pattern, std::size_t p) {
    while (p < pattern.size() && pattern[p] == '?') ++p;
    return p;
}

// '*' and '?' over the whole name, a character at a time, a double-byte
// character being one: '?' is one whole character, and as in DOS the '?'s
// that end the name or the extension part also match nothing there. Only
// single-byte letters fold. On a mismatch the last '*' takes one more
// character and the rest of the pattern is tried again.
bool matchWildcards(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> starPattern;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            if (name[n] == '.' && questionsEndPart(pattern, p)) {
                p = skipQuestions(pattern, p);
            } else {
                ++p;
                n += dosCharacterLength(name, n);
            }
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t patternLength = dosCharacterLength(pattern, p);
            const std::size_t nameLength = dosCharacterLength(name, n);
            const bool same = patternLength == nameLength &&
                              (patternLength == 1 ? fold(static_cast<unsigned char>(pattern[p])) ==
                                                        fold(static_cast<unsigned char>(name[n]))
                                                  : pattern.compare(p, 2, name.substr(n, 2)) == 0);
            if (same) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (!starPattern) return false;
        starName += dosCharacterLength(name, starName);
        p = *starPattern;
        n = starName;
    }
    while (p < pattern.size()) {
        if (pattern[p] == '*') ++p;
        else if (pattern[p] == '?' && questionsEndPart(pattern, p)) p = skipQuestions(pattern, p);
        else break;
    }
    return p == pattern.size();
}

bool hasWildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

// Whether a search with these attributes finds the entry: ordinary files
// always, hidden, system and directory entries only when asked for.
bool wanted(const VolumeEntry& entry, unsigned attributes) {
    constexpr unsigned kSpecial = VolumeEntry::kHidden | VolumeEntry::kSystem | VolumeEntry::kDirectory;
    return (entry.attributes & kSpecial & ~attributes) == 0;
}

}  // namespace

// The names of one directory's entries that match, in the volume's order;
// nothing when the directory cannot be read.
std::vector<std::string> FileSearch::searchDirectory(const std::string& dosPath, unsigned attributes) {
    std::size_t split = dosLastSeparator(dosPath);
    if (split == std::string::npos && dosPath.size() >= 2 && dosPath[1] == ':') split = 1;
    const std::string directory = split == std::string::npos ? std::string() : dosPath.substr(0, split + 1);
    const std::string pattern = split == std::string::npos ? dosPath : dosPath.substr(split + 1);
    if (pattern.empty() || pattern == "." || pattern == "..") return {};

    std::optional<Drives::Place> place = drives_.locateDirectory(directory);
    if (!place) return {};
    std::vector<std::string> matches;
    // One name is looked up, never searched for: the entry stored so, else
    // every entry the same but for single-byte case.
    const Drives::Directory* listed = drives_.keptListing(*place->volume, place->path);
    if (!hasWildcards(pattern) && !listed) {
        if (std::optional<VolumeEntry> exact = place->volume->lookup(place->path, pattern)) {
            return wanted(*exact, attributes) ? std::vector<std::string>{exact->name} : matches;
        }
    }
    if (!listed) listed = drives_.listing(*place->volume, place->path);
    if (!listed) return {};
    if (!hasWildcards(pattern)) {
        for (const VolumeEntry* entry : listed->named(pattern)) {
            if (entry->name == pattern) return wanted(*entry, attributes) ? std::vector<std::string>{pattern} : matches;
            if (wanted(*entry, attributes)) matches.push_back(entry->name);
        }
        return matches;
    }
    for (const VolumeEntry& entry : listed->entries) {
        if (wanted(entry, attributes) && matchesDosPattern(pattern, entry.name)) matches.push_back(entry.name);
    }
    return matches;
}

bool FileSearch::findFirst(const std::string& dosPath, unsigned attributes) {
    reset();
    matches_ = searchDirectory(dosPath, attributes);
    return findNext();
}

bool FileSearch::findNext() {
    if (next_ >= matches_.size()) return false;
    found_ = matches_[next_++];
    return true;
}

void FileSearch::reset() {
    matches_.clear();
    next_ = 0;
    found_.clear();
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
    if (matchWildcards(pattern, name)) return true;
    // "NAME.*" also takes a name with no extension at all, as "*.*" takes every name.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos) {
        return matchWildcards(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

}  // namespace pc98
