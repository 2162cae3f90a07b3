// Drives under the DOS file services: letters, names matched above the
// volumes, archives mounted by content and read through libarchive, made
// with the real tools (lha, bsdtar, xorriso), and the process's --drive and --list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/drives/archive_volume.h"
#include "host/drives/mount.h"
#include "machine/dos_files.h"
#include "machine/drives.h"
#include "machine/file_search.h"

namespace {

namespace fs = std::filesystem;

// A volume from a table of paths ('|' between components, "DIR|" for a
// directory) and their bytes.
class TableVolume final : public pc98::Volume {
public:
    explicit TableVolume(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    std::optional<std::vector<pc98::VolumeEntry>> list(const std::vector<std::string>& directory) override {
        const std::string prefix = join(directory);
        if (!prefix.empty() && !files_.count(prefix)) return std::nullopt;
        std::vector<pc98::VolumeEntry> entries;
        for (const auto& [path, bytes] : files_) {
            if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) continue;
            const std::string rest = path.substr(prefix.size());
            const std::size_t slash = rest.find('|');
            if (slash != std::string::npos && slash + 1 != rest.size()) continue;
            pc98::VolumeEntry entry;
            entry.name = rest.substr(0, slash);
            entry.attributes = slash == std::string::npos ? pc98::VolumeEntry::kArchive : pc98::VolumeEntry::kDirectory;
            if (entry.name.front() == '_') entry.attributes |= pc98::VolumeEntry::kHidden;
            entry.size = static_cast<std::uint32_t>(bytes.size());
            entries.push_back(entry);
        }
        ++listings;
        return entries;
    }
    std::unique_ptr<pc98::VolumeFile> open(const std::vector<std::string>& path) override {
        std::string key = join(path);
        key.pop_back();
        auto found = files_.find(key);
        if (found == files_.end()) return nullptr;
        struct File final : pc98::VolumeFile {
            std::string bytes;
            std::uint64_t size() const override { return bytes.size(); }
            long read(std::uint64_t offset, void* into, std::size_t count) override {
                if (offset >= bytes.size()) return 0;
                count = std::min<std::size_t>(count, bytes.size() - offset);
                std::memcpy(into, bytes.data() + offset, count);
                return static_cast<long>(count);
            }
        };
        auto file = std::make_unique<File>();
        file->bytes = found->second;
        return file;
    }
    std::string describe() const override { return "table"; }
    int listings = 0;

private:
    static std::string join(const std::vector<std::string>& path) {
        std::string out;
        for (const std::string& component : path) out += component + "|";
        return out;
    }
    std::map<std::string, std::string> files_;
};

std::vector<std::string> findAll(pc98::FileSearch& search, const std::string& pattern, unsigned attributes = 0) {
    std::vector<std::string> names;
    for (bool more = search.findFirst(pattern, attributes); more; more = search.findNext()) names.push_back(search.foundName());
    return names;
}

std::string readAll(pc98::DosFiles& files, const std::string& dosPath, std::string* shown = nullptr) {
    const int handle = files.open(dosPath, shown);
    if (handle < 0) return "<" + std::to_string(-handle) + ">";
    std::string bytes;
    char buffer[700];
    long got = 0;
    while ((got = files.read(handle, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    files.close(handle);
    return got < 0 ? "<read " + std::to_string(-got) + ">" : bytes;
}

TEST(Drives, LettersAndNamesAreTheDriveLayers) {
    std::map<std::string, std::string> table = {
        {"\x91\x5A.BMP", "sojiki"},  // 岨
        {"TILE.BMP", "tile"},
        {"Tile1.bmp", "tile1"},
        {"_HIDDEN.BMP", "hidden"},
        {"CG|", ""},
        {"CG|A.BMP", "a"},
        {"CG|\x95\x5C|", ""},  // 表, a directory whose trail byte is 5Ch
        {"CG|\x95\x5C|IN.BMP", "in"},
        {"MANY|", ""},
    };
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MANY|P%04d.BMP", i);
        table[name] = std::to_string(i);
    }
    table["MANY|NOTE.TXT"] = "note";
    auto volume = std::make_shared<TableVolume>(table);
    pc98::Drives drives;
    drives.mount('b', volume);
    pc98::FileSearch search(drives);
    pc98::DosFiles files(drives);

    using Names = std::vector<std::string>;
    EXPECT_EQ(findAll(search, "B:*.BMP"), (Names{"TILE.BMP", "Tile1.bmp", "\x91\x5A.BMP"}));
    EXPECT_EQ(findAll(search, "b:\\*.bmp", 0x02), (Names{"TILE.BMP", "Tile1.bmp", "_HIDDEN.BMP", "\x91\x5A.BMP"}));
    EXPECT_EQ(findAll(search, "B:\\*.*", 0x10), (Names{"CG", "MANY", "TILE.BMP", "Tile1.bmp", "\x91\x5A.BMP"}));
    EXPECT_EQ(findAll(search, "B:\\TILE?.BMP"), (Names{"TILE.BMP", "Tile1.bmp"}));
    EXPECT_EQ(findAll(search, "B:\\\x91\x7A.BMP"), Names{});  // 想 is not 岨
    EXPECT_EQ(findAll(search, "B:\\cg\\\x95\x5C\\*.BMP"), Names{"IN.BMP"});
    EXPECT_EQ(findAll(search, "B:\\CG\\..\\tile1.BMP"), Names{"Tile1.bmp"});
    EXPECT_EQ(findAll(search, "C:*.*"), Names{});  // nothing mounted on C:
    const Names many = findAll(search, "B:\\MANY\\*.BMP");
    ASSERT_EQ(many.size(), 1000u);
    EXPECT_EQ(many.front(), "P0000.BMP");
    EXPECT_EQ(many.back(), "P0999.BMP");

    struct Open {
        const char* path;
        const char* bytes;
    };
    const Open opens[] = {
        {"B:\\\x91\x5A.bmp", "sojiki"},
        {"B:tile1.BMP", "tile1"},
        {"B:\\CG\\a.bmp", "a"},
        {"b:/cg/\x95\x5C/in.bmp", "in"},
        {"B:\\MANY\\p0500.bmp", "500"},
        {"B:\\CG", "<2>"},          // a directory opens as nothing
        {"B:\\..\\TILE.BMP", "<2>"},  // nothing above the root
        {"B:\\NONE.BMP", "<2>"},
        {"Z:\\TILE.BMP", "<2>"},
    };
    for (const Open& c : opens) EXPECT_EQ(readAll(files, c.path), c.bytes) << c.path;

    // The listings are kept: a thousand missing names in a kept directory
    // list it no more.
    const int before = volume->listings;
    for (int i = 0; i < 1000; ++i) EXPECT_LT(files.open("B:\\MANY\\Q" + std::to_string(i) + ".BMP"), 0);
    EXPECT_EQ(volume->listings, before);
}

// A host file the host will not let us read is denied, not missing.
TEST(Drives, AnUnreadableHostFileIsDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path file = fs::path(::testing::TempDir()) / ("pixvu-denied-" + std::to_string(::getpid()) + ".bmp");
    std::ofstream(file) << "BM";
    fs::permissions(file, fs::perms::none);
    pc98::Drives drives;
    pc98::DosFiles files(drives);
    EXPECT_EQ(files.open(file.string()), -pc98::DosFiles::kAccessDenied);
    fs::remove(file);
}

// A file made in a folder after it was listed is found at once.
TEST(Drives, AHostFolderListedAgainWhenItChanges) {
    const fs::path root = fs::path(::testing::TempDir()) / ("pixvu-drives-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    pc98::Drives drives;
    pc98::FileSearch search(drives);
    pc98::DosFiles files(drives);
    std::ofstream(root / "one.bmp") << "1";
    EXPECT_EQ(findAll(search, root.string() + "/*.BMP"), std::vector<std::string>{"one.bmp"});
    std::ofstream(root / "two.bmp") << "2";
    EXPECT_EQ(readAll(files, root.string() + "/TWO.BMP"), "2");
    EXPECT_EQ(findAll(search, root.string() + "/*.BMP"), (std::vector<std::string>{"one.bmp", "two.bmp"}));
    fs::remove_all(root);
}

}  // namespace

#include "archive_writers.h"
#include "bmp_writer.h"
#include "pixvu_process.h"

namespace {

using namespace fixture;

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using archive_writers::haveTool;

std::vector<std::uint8_t> picture(int seed) {
    BmpLayout bmp;
    bmp.width = 64;
    bmp.height = 40;
    for (int i = 0; i < 256; ++i) {
        bmp.palette.push_back({static_cast<std::uint8_t>(i * seed), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i ^ seed), 0});
    }
    bmp.pixels = pixels8(64, 40, [&](int x, int y) { return (x * seed + y * 3) & 0xFF; });
    return buildBmp(bmp);
}

const char* const kPhoto = "\xE5\x86\x99\xE7\x9C\x9F.BMP";     // 写真.BMP
const char* const kPhotoDos = "\x8E\xCA\x90\x5E.BMP";
const char* const kSmiley = "\xF0\x9F\x98\x80.BMP";            // 😀.BMP, no CP932 form

// The files every archive holds, made once: a Shift-JIS name, a file in a
// subdirectory, and (where the archive stores Unicode) a name CP932 cannot say.
class ArchiveDrive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root() = fs::path(::testing::TempDir()) / ("pixvu-archives-" + std::to_string(::getpid()));
        fs::remove_all(root());
        fs::create_directories(tree() / "CG");
        writeFile((tree() / kPhoto).string(), picture(1));
        writeFile((tree() / "CG" / "PIC.BMP").string(), picture(7));
        writeFile((tree() / kSmiley).string(), picture(13));
    }
    static void TearDownTestSuite() { fs::remove_all(root()); }
    static fs::path& root() {
        static fs::path path;
        return path;
    }
    static fs::path tree() { return root() / "tree"; }

    using Kind = archive_writers::Kind;
    static std::vector<Kind> kinds() { return archive_writers::kinds(); }
    // The archive of that kind, made on first use; empty when its tool is missing.
    static fs::path make(const Kind& kind) {
        const fs::path archive = root() / kind.name;
        if (fs::exists(archive)) return archive;
        if (!haveTool(kind.tool)) return {};
        EXPECT_TRUE(archive_writers::make(kind, tree().string())) << kind.command;
        return archive;
    }
};

struct Held {
    std::string bytes;
    struct stat info {};
    explicit Held(const fs::path& file) : bytes(fileBytes(file)) { ::stat(file.c_str(), &info); }
    void expectSame(const fs::path& file) const {
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        EXPECT_TRUE(fileBytes(file) == bytes) << file;
        EXPECT_EQ(now.st_mtim.tv_sec, info.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, info.st_mtim.tv_nsec);
        EXPECT_EQ(now.st_ctim.tv_nsec, info.st_ctim.tv_nsec) << file;
        EXPECT_EQ(now.st_atim.tv_nsec, info.st_atim.tv_nsec) << file;
    }
};

TEST_F(ArchiveDrive, EachKindShowsItsNamesAndReadsItsMembers) {
    const std::string photo = fileBytes(tree() / kPhoto);
    const std::string pic = fileBytes(tree() / "CG" / "PIC.BMP");
    const std::string smiley = fileBytes(tree() / kSmiley);
    int made = 0;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path archive = make(kind);
        if (archive.empty()) continue;
        ++made;
        // A member's bytes read and its archive untouched, down to its times.
        const Held held(archive);
        auto mounted = host::mountMedium(archive.string());
        ASSERT_TRUE(std::holds_alternative<std::vector<std::unique_ptr<pc98::Volume>>>(mounted))
            << std::get<std::string>(mounted);
        auto& volumes = std::get<std::vector<std::unique_ptr<pc98::Volume>>>(mounted);
        ASSERT_EQ(volumes.size(), 1u);
        pc98::Drives drives;
        drives.mount('B', std::move(volumes[0]));
        pc98::FileSearch search(drives);
        pc98::DosFiles files(drives);

        std::vector<std::string> expected = {kPhotoDos};
        if (kind.unicode) expected.push_back("~1.BMP");
        EXPECT_EQ(findAll(search, "B:\\*.BMP"), expected);
        EXPECT_EQ(findAll(search, "B:\\*.*", 0x10).front(), "CG");
        EXPECT_EQ(findAll(search, "B:\\cg\\*.bmp"), std::vector<std::string>{"PIC.BMP"});
        EXPECT_TRUE(readAll(files, "B:\\CG\\pic.bmp") == pic);
        std::string shown;
        EXPECT_TRUE(readAll(files, std::string("B:\\") + kPhotoDos, &shown) == photo);
        EXPECT_EQ(shown, std::string("B:\\") + kPhoto);
        if (kind.unicode) {
            EXPECT_TRUE(readAll(files, "B:\\~1.bmp", &shown) == smiley);
            EXPECT_EQ(shown, std::string("B:\\") + kSmiley);
        }
        // The same member twice at once, each from its start.
        const int first = files.open("B:\\CG\\PIC.BMP");
        const int second = files.open("B:\\CG\\PIC.BMP");
        char a[100], b[100];
        EXPECT_EQ(files.read(first, a, sizeof a), 100);
        EXPECT_EQ(files.read(second, b, sizeof b), 100);
        EXPECT_EQ(std::string(a, 100), pic.substr(0, 100));
        EXPECT_EQ(std::string(b, 100), pic.substr(0, 100));
        files.reset();
        held.expectSame(archive);
    }
    if (made == 0) GTEST_SKIP() << "no lha, bsdtar or xorriso (scripts/setup-debian.sh installs them)";
}

// Damage: a file of no kind, an archive cut short, a member whose data is
// cut. Each is a line at the mount or a read fault, never a crash or hang.
TEST_F(ArchiveDrive, DamageIsALineOrAReadFault) {
    const fs::path garbage = root() / "garbage.bin";
    std::ofstream(garbage) << "this is no archive of any kind, nor a disk image";
    const fs::path empty = root() / "empty.zip";
    std::ofstream{empty};
    for (const fs::path& file : {garbage, empty}) {
        auto mounted = host::mountMedium(file.string());
        ASSERT_TRUE(std::holds_alternative<std::string>(mounted)) << file;
        EXPECT_NE(std::get<std::string>(mounted).find("unknown kind"), std::string::npos);
        EXPECT_NE(std::get<std::string>(mounted).find(file.filename().string()), std::string::npos);
    }
    int faults = 0;
    for (const Kind& kind : kinds()) {
        const fs::path archive = make(kind);
        if (archive.empty()) continue;
        const std::string whole = fileBytes(archive);
        for (double keep : {0.3, 0.6, 0.9}) {
            SCOPED_TRACE(std::string(kind.name) + " cut to " + std::to_string(keep));
            const fs::path cut = root() / ("cut-" + std::string(kind.name));
            std::ofstream(cut, std::ios::binary) << whole.substr(0, static_cast<std::size_t>(whole.size() * keep));
            auto mounted = host::mountMedium(cut.string());
            if (auto* error = std::get_if<std::string>(&mounted)) {
                EXPECT_EQ(error->find('\n'), std::string::npos);
                continue;
            }
            pc98::Drives drives;
            drives.mount('B', std::move(std::get<std::vector<std::unique_ptr<pc98::Volume>>>(mounted)[0]));
            pc98::FileSearch search(drives);
            pc98::DosFiles files(drives);
            for (const std::string& name : findAll(search, "B:\\*.*")) faults += readAll(files, "B:\\" + name) == "<read 30>";
            for (const std::string& name : findAll(search, "B:\\CG\\*.*")) {
                faults += readAll(files, "B:\\CG\\" + name) == "<read 30>";
            }
        }
    }
    // What the fuzzer found: each member reads as long as its header says.
    for (const auto& found : fs::directory_iterator(fs::path(PIXVU_SOURCE_DIR) / "tests/fuzz_regressions/archives")) {
        SCOPED_TRACE(found.path().filename().string());
        const std::string bytes = fileBytes(found.path());
        host::ArchiveMount mount =
            host::mountArchive(pc98::imageFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "found");
        if (!mount.volume) continue;
        std::optional<std::vector<pc98::VolumeEntry>> entries = mount.volume->list({});
        for (const pc98::VolumeEntry& entry : entries.value_or(std::vector<pc98::VolumeEntry>{})) {
            std::unique_ptr<pc98::VolumeFile> file = mount.volume->open({entry.name});
            if (!file) continue;
            std::uint64_t at = 0;
            char buffer[4096];
            for (long got; (got = file->read(at, buffer, sizeof buffer)) > 0;) at += static_cast<std::uint64_t>(got);
            EXPECT_LE(at, file->size());
        }
    }
    // Some cut fell inside a member's data, which reads as a fault.
    if (haveTool("bsdtar") || haveTool("lha")) {
        EXPECT_GT(faults, 0);
    }
}

}  // namespace

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

// The built pixvu in `where`, its input empty.
Outcome runPixvu(const fs::path& where, const std::vector<std::string>& args) {
    pixvu_test::Pixvu pixvu(args, where);
    Outcome run;
    run.code = pixvu.wait();
    run.out = pixvu.stdout_;
    run.err = pixvu.stderr_;
    return run;
}

std::vector<std::string> snapshots(const fs::path& folder) {
    std::vector<std::string> pictures;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) pictures.push_back(file.filename().string() + ":" + fileBytes(file));
    return pictures;
}

// The screens of the pictures in an archive are those of the same files in a folder.
TEST_F(ArchiveDrive, ScreensFromADriveAreThoseFromAFolder) {
    int made = 0;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path archive = make(kind);
        if (archive.empty()) continue;
        ++made;
        const fs::path fromDrive = root() / ("shots-" + std::string(kind.name));
        const fs::path fromFolder = root() / "shots-folder";
        fs::remove_all(fromDrive);
        fs::remove_all(fromFolder);
        Outcome drive = runPixvu(root(), {"--display=none", "--snapshot=" + fromDrive.string(), "--drive=b:" + archive.string(),
                                      "B:\\CG\\*.BMP", "b:\\" + std::string(kPhoto)});
        Outcome folder = runPixvu(tree(), {"--display=none", "--snapshot=" + fromFolder.string(), "CG\\*.BMP", kPhoto});
        EXPECT_EQ(drive.code, 0) << drive.err;
        EXPECT_EQ(folder.code, 0) << folder.err;
        const auto driveShots = snapshots(fromDrive), folderShots = snapshots(fromFolder);
        EXPECT_EQ(driveShots.size(), 3u);
        EXPECT_TRUE(driveShots == folderShots);
    }
    if (made == 0) GTEST_SKIP() << "no lha, bsdtar or xorriso";
}

TEST_F(ArchiveDrive, ListPrintsEachDrivesTree) {
    const fs::path archive = make(kinds()[2]);  // t.zip
    if (archive.empty()) GTEST_SKIP() << "no bsdtar";
    Outcome list = runPixvu(root(), {"--drive=C:" + archive.string(), "--list"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find(" Volume in drive C is ZIP archive t.zip\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" Directory of C:\\CG\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n" + std::string(kPhoto) + "              3,638  "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n~1.BMP                3,638  "), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("Directory of A:"), std::string::npos);  // the current directory is not asked about
    // In Shift-JIS the names are the stored bytes.
    Outcome sjis = runPixvu(root(), {"--encoding=shift-jis", "--drive=C:" + archive.string(), "--list"});
    EXPECT_NE(sjis.out.find("\n" + std::string(kPhotoDos) + "              3,638  "), std::string::npos);
}

TEST_F(ArchiveDrive, BadMediaAndLettersEndTheRunOrAreNotFound) {
    std::ofstream(root() / "junk.lzh") << "no archive here";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;  // in the one line on stderr, or the transcript
    };
    const Case cases[] = {
        {{"--drive=B:junk.lzh", "B:*.BMP"}, 2, "junk.lzh: unknown kind"},
        {{"--drive=B:nothing-here.zip", "B:*.BMP"}, 2, "nothing-here.zip: No such file"},
        {{"--drive=1:tree", "x.bmp"}, 2, "--drive"},
        {{"--drive=B:tree", "--drive=b:tree", "x.bmp"}, 2, "on B:"},
        {{"--drive=B:tree", "C:\\CG\\PIC.BMP"}, 0, "C:\\CG\\PIC.BMP"},  // nothing on C:: the viewer's own not-found
    };
    for (const Case& c : cases) {
        Outcome run = runPixvu(root(), c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << run.err;
        if (c.code == 2) {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        }
    }
    // A folder on B:, and one on A: in place of the current directory: a
    // name with no drive is on A:, and the not-found message names none.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--display=none", "--drive=B:tree", "B:\\CG\\PIC.BMP"},
          std::vector<std::string>{"--display=none", "--drive=a:tree", "CG\\PIC.BMP", "\\CG\\PIC.BMP"}}) {
        Outcome folder = runPixvu(root(), args);
        EXPECT_EQ(folder.code, 0);
        EXPECT_EQ(folder.out.find("PIC.BMP"), std::string::npos) << folder.out;
    }
    // The current directory is no longer A:: a file there is not found.
    const std::string notFound = "\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";
    EXPECT_EQ(runPixvu(root(), {"--display=none", "junk.lzh"}).out.find(notFound), std::string::npos);
    Outcome notOnA = runPixvu(root(), {"--display=none", "--drive=a:tree", "junk.lzh"});
    EXPECT_NE(notOnA.out.find(notFound + ". - junk.lzh"), std::string::npos) << notOnA.out;
}

}  // namespace

#include "disk_writers.h"

namespace {

// A hard disk of two DOS partitions takes C: and D:, and one line says so;
// the screens from the image are those of the same file in a folder.
TEST_F(ArchiveDrive, AHardDiskOfTwoPartitionsTakesConsecutiveLetters) {
    if (!disk_writers::haveFatTools()) GTEST_SKIP() << "no mkfs.fat or mtools";
    const std::string scratch = root().string();
    std::vector<disk_writers::PartitionSpec> parts(2);
    parts[0].fat = disk_writers::makeFat({scratch, "-F 16 -S 512 -s 1", 4096, {"mmd ::/CG"}});
    parts[1].fat = disk_writers::makeFat(
        {scratch, "-F 12 -S 1024 -s 1", 1024, {"mmd ::/CG", "mcopy {host}/tree/CG/PIC.BMP ::/CG/PIC.BMP"}});
    ASSERT_FALSE(parts[0].fat.empty());
    ASSERT_FALSE(parts[1].fat.empty());
    parts[1].sid = 0x81;
    auto disk = disk_writers::partitioned(parts, 512, 17, 8);
    ASSERT_TRUE(disk_writers::writeFile(scratch + "/disk.hdi", disk_writers::hdi(disk.bytes, disk.geometry)));

    const fs::path fromDisk = root() / "shots-disk", fromFolder = root() / "shots-folder-disk";
    fs::remove_all(fromDisk);
    fs::remove_all(fromFolder);
    Outcome run = runPixvu(root(), {"--display=none", "--snapshot=" + fromDisk.string(), "--drive=c:disk.hdi",
                                    "D:\\CG\\*.BMP"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "pixvu: disk.hdi: C: FAT16 partition 1 of disk.hdi, D: FAT12 partition 2 of disk.hdi\n");
    Outcome folder = runPixvu(tree(), {"--display=none", "--snapshot=" + fromFolder.string(), "CG\\*.BMP"});
    EXPECT_EQ(folder.code, 0);
    EXPECT_EQ(snapshots(fromDisk).size(), 2u);
    EXPECT_TRUE(snapshots(fromDisk) == snapshots(fromFolder));
    // Each partition lists its own folder of a name both have, also after the other's.
    Outcome both = runPixvu(root(), {"--display=none", "--drive=c:disk.hdi", "/I", "C:\\CG\\*.BMP", "D:\\CG\\*.BMP"});
    EXPECT_NE(both.out.find("D:\\CG\\PIC.BMP"), std::string::npos) << both.out;
    // The last letter is Z:.
    Outcome late = runPixvu(root(), {"--drive=Z:disk.hdi", "x.bmp"});
    EXPECT_EQ(late.code, 2);
    EXPECT_NE(late.err.find("do not fit"), std::string::npos) << late.err;
}

}  // namespace
