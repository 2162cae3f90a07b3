#include "viewer/program/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "viewer/state/viewer_state.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

// The working path: an argument, then each directory part with a found name.
// Host paths have no length limit, so it grows with what it must hold.
char* workingPath;
std::size_t workingPathBytes;
int expandedCount;

int reserveWorkingPath(std::size_t bytes) {
    if (bytes <= workingPathBytes) return 0;
    char* grown = static_cast<char*>(std::realloc(workingPath, bytes));
    if (!grown) return -1;
    workingPath = grown;
    workingPathBytes = bytes;
    return 0;
}

// Appends a heap copy of the working path; the table doubles when full and
// always keeps a null entry behind the last one.
int appendWorkingPath() {
    if (expandedCount + 1 >= expandedArgsCapacity) {
        int capacity = expandedArgsCapacity * 2;
        char** grown = static_cast<char**>(std::realloc(expandedArgs, sizeof(char*) * capacity));
        if (!grown) return -1;
        for (int i = expandedArgsCapacity; i < capacity; ++i) grown[i] = nullptr;
        expandedArgs = grown;
        expandedArgsCapacity = capacity;
    }
    std::size_t bytes = std::strlen(workingPath) + 1;
    char* copy = static_cast<char*>(std::malloc(bytes));
    if (!copy) return -1;
    std::memcpy(copy, workingPath, bytes);
    expandedArgs[expandedCount++] = copy;
    return 0;
}

bool isShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isShiftJisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The last occurrence of a single-byte character, as the Japanese run-time's
// jstrrchr finds it: the trail byte of a double-byte character is never
// taken for it (表 is 95h 5Ch, and its 5Ch is no '\\').
const char* lastCharacter(const char* text, char wanted) {
    const char* found = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (isShiftJisLead(static_cast<unsigned char>(p[0])) && isShiftJisTrail(static_cast<unsigned char>(p[1]))) {
            ++p;
        } else if (*p == wanted) {
            found = p;
        }
    }
    return found;
}

// Where the name part starts: behind the last directory separator, else
// behind a drive prefix. '/' separates as well, since host paths use it.
std::size_t namePartOffset(const char* path) {
    const char* backslash = lastCharacter(path, '\\');
    const char* slash = lastCharacter(path, '/');
    const char* separator = backslash > slash ? backslash : slash;
    if (!separator) separator = lastCharacter(path, ':');
    return separator ? static_cast<std::size_t>(separator - path) + 1 : 0;
}

int expandArgument(const char* argument) {
    if (reserveWorkingPath(std::strlen(argument) + 1) != 0) return -1;
    std::strcpy(workingPath, argument);
    std::size_t namePart = namePartOffset(workingPath);

    DosFindData found;
    if (dosFindFirst(workingPath, FIND_ORDINARY_FILES, &found) != 0) return appendWorkingPath();
    do {
        std::size_t nameBytes = std::strlen(found.name) + 1;
        if (reserveWorkingPath(namePart + nameBytes) != 0) return -1;
        std::memcpy(workingPath + namePart, found.name, nameBytes);
        if (appendWorkingPath() != 0) return -1;
    } while (dosFindNext(&found) == 0);
    return 0;
}

}  // namespace

int expandArguments(int& argc, char**& argv) {
    expandedArgsCapacity = MAX_FILE_ARGS;
    expandedArgs = static_cast<char**>(std::calloc(expandedArgsCapacity, sizeof(char*)));
    expandedCount = 0;
    if (!expandedArgs) return -1;

    for (int i = 0; i < argc; ++i) {
        if (expandArgument(argv[i]) != 0) return -1;
    }
    argc = expandedCount - 1;
    argv = expandedArgs;
    return 0;
}

void parseSwitches(std::int16_t& firstFileIndex, char** argv, int lastIndex) {
    // The index is 16 bits wide; a scan that would pass its range stops there.
    while (firstFileIndex <= lastIndex && firstFileIndex < INT16_MAX) {
        const char* argument = argv[firstFileIndex];
        if (argument[0] != '/' && argument[0] != '-') return;
        // An absolute host path ("/home/a.bmp") has a second '/': a file name.
        if (argument[0] == '/' && std::strchr(argument + 1, '/') != nullptr) return;
        switch (argument[1]) {
        case 'C': case 'c': viewer.layout = LAYOUT_CENTRE; break;
        case 'I': case 'i': viewer.showInfo = 1; break;
        case 'K': case 'k': viewer.waitForKey = 0; break;
        case 'L': case 'l': viewer.paletteDivisor = 2; break;
        case 'S': case 's': viewer.keepScreen = 1; break;
        case 'T': case 't': viewer.layout = LAYOUT_TILE; break;
        case 'V': case 'v': viewer.screenLines = 480; break;
        default: break;
        }
        ++firstFileIndex;
    }
}

void printUsage() {
    consolePrint("\n");
    // PIXVU [/T] [/C] [/L] [/V] [/I] [/S] [/K] [[ﾄﾞﾗｲﾌﾞ:][[ﾊﾟｽ]ﾌｧｲﾙ名[ ...]]\n
    consolePrint("PIXVU [/T] [/C] [/L] [/V] [/I] [/S] [/K] "
                 "[[\xc4\xde\xd7\xb2\xcc\xde:][[\xca\xdf\xbd]\xcc\xa7\xb2\xd9\x96\xbc[ ...]]\n");
    consolePrint("\n");
    //   /T         タイル状に並べて表示.\n
    consolePrint("  /T         \x83\x5e\x83\x43\x83\x8b\x8f\xf3\x82\xc9\x95\xc0\x82\xd7\x82\xc4\x95\x5c\x8e\xa6.\n");
    //   /C         中央に表示.\n
    consolePrint("  /C         \x92\x86\x89\x9b\x82\xc9\x95\x5c\x8e\xa6.\n");
    //   /L         明るさを半分にして表示.\n
    consolePrint("  /L         \x96\xbe\x82\xe9\x82\xb3\x82\xf0\x94\xbc\x95\xaa\x82\xc9\x82\xb5\x82\xc4\x95\x5c\x8e\xa6.\n");
    //   /V         ４８０ラインモードで表示.\n
    consolePrint("  /V         \x82\x53\x82\x57\x82\x4f\x83\x89\x83\x43\x83\x93\x83\x82\x81\x5b\x83\x68\x82\xc5"
                 "\x95\x5c\x8e\xa6.\n");
    //   /I         ビットマップ情報の表示.\n
    consolePrint("  /I         \x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x8f\xee\x95\xf1\x82\xcc\x95\x5c"
                 "\x8e\xa6.\n");
    //   /S         ビットマップ表示後に画面を残す.\n
    consolePrint("  /S         \x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x95\x5c\x8e\xa6\x8c\xe3\x82\xc9"
                 "\x89\xe6\x96\xca\x82\xf0\x8e\x63\x82\xb7.\n");
    //   /K         ビットマップ表示後のキー入力をしない.\n
    consolePrint("  /K         \x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x95\x5c\x8e\xa6\x8c\xe3\x82\xcc"
                 "\x83\x4c\x81\x5b\x93\xfc\x97\xcd\x82\xf0\x82\xb5\x82\xc8\x82\xa2.\n");
    consolePrint("\n");
    //   [ﾄﾞﾗｲﾌﾞ:][ﾊﾟｽ]ﾌｧｲﾙ名\n
    consolePrint("  [\xc4\xde\xd7\xb2\xcc\xde:][\xca\xdf\xbd]\xcc\xa7\xb2\xd9\x96\xbc\n");
    //              ビットマップファイル名(複数可)を指定します.\n
    consolePrint("             \x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b"
                 "\x96\xbc(\x95\xa1\x90\x94\x89\xc2)\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xdc\x82\xb7.\n");
}
