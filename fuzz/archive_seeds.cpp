// Writes the seeds of archive_fuzz into a folder: the drive tests' archives
// (tests/archive_writers.h) of a small tree with a Shift-JIS name, a name
// with no CP932 form and a subdirectory, each whole and cut short.
// Usage: archive_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive_writers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_seeds FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    std::string name = (fs::temp_directory_path() / "pixvu-archive-seeds-XXXXXX").string();
    if (!::mkdtemp(name.data())) return 1;
    const fs::path scratch = name, tree = scratch / "tree";
    fs::create_directories(tree / "CG");
    fs::create_directories(out);
    const std::string bytes(3000, 'B');
    std::ofstream(tree / "\xE5\x86\x99\xE7\x9C\x9F.BMP") << "BM" << bytes;
    std::ofstream(tree / "CG" / "PIC.BMP") << "BM" << bytes.substr(0, 700);
    std::ofstream(tree / "\xF0\x9F\x98\x80.BMP") << "BM" << bytes.substr(0, 100);
    int made = 0;
    for (const archive_writers::Kind& kind : archive_writers::kinds()) {
        if (!archive_writers::make(kind, tree.string())) continue;
        std::ifstream in(scratch / kind.name, std::ios::binary);
        const std::string archive(std::istreambuf_iterator<char>(in), {});
        std::ofstream(out / kind.name, std::ios::binary) << archive;
        std::ofstream(out / ("cut-" + std::string(kind.name)), std::ios::binary) << archive.substr(0, archive.size() * 2 / 3);
        ++made;
    }
    fs::remove_all(scratch);
    std::fprintf(stderr, "archive_seeds: %d archives in %s\n", made, out.c_str());
    return made > 0 ? 0 : 1;
}
