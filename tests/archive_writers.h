#pragma once
// Archives made by the real tools (lha from jlha-utils, bsdtar, xorriso)
// from a folder: the drive tests' fixtures and the archive fuzz target's seeds.
#include <cstdlib>
#include <string>
#include <vector>

namespace archive_writers {

struct Kind {
    const char* name;     // the archive's file name
    const char* tool;     // the program that makes it
    const char* command;  // run in the folder, makes ../NAME
    bool unicode;         // holds names with no CP932 form
};

// LZH with Shift-JIS names, ZIP with and without the UTF-8 flag, 7z, ISO with
// Joliet, and with Rock Ridge too. Those not Unicode hold only the files
// written in `cp932Files`.
inline std::vector<Kind> kinds() {
    return {
        {"t.lzh", "lha", "LC_ALL=C.UTF-8 lha ay ../t.lzh \xE5\x86\x99\xE7\x9C\x9F.BMP CG/PIC.BMP", false},
        {"sjis.zip", "bsdtar", "bsdtar --options zip:hdrcharset=CP932 -a -cf ../sjis.zip \xE5\x86\x99\xE7\x9C\x9F.BMP CG",
         false},
        {"t.zip", "bsdtar", "bsdtar -a -cf ../t.zip *", true},
        {"t.7z", "bsdtar", "bsdtar -a -cf ../t.7z *", true},
        {"joliet.iso", "xorriso", "xorriso -as mkisofs -J -o ../joliet.iso .", true},
        {"rock.iso", "xorriso", "xorriso -as mkisofs -R -J -o ../rock.iso .", true},
    };
}

inline bool haveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `kind`'s command in `folder`; true when it made its archive.
inline bool make(const Kind& kind, const std::string& folder) {
    if (!haveTool(kind.tool)) return false;
    return std::system(("cd '" + folder + "' && " + kind.command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace archive_writers
