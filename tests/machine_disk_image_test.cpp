// Disk images read by the machine's own FAT and container readers: images
// made by dosfstools and mtools, wrapped by the tests' container writers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "disk_writers.h"
#include "machine/disks/disk_image.h"

namespace {

using disk_writers::Bytes;
using disk_writers::FatImage;
namespace fs = std::filesystem;

class DiskImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_writers::haveFatTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed (scripts/setup-debian.sh)";
        std::string name = (fs::temp_directory_path() / "pixvu-disks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        scratch_ = name;
    }
    void TearDown() override {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    // A host file in the scratch folder, to be copied onto images.
    std::string hostFile(const std::string& name, const Bytes& content) {
        std::string path = scratch_ + "/" + name;
        disk_writers::writeFile(path, content);
        return path;
    }

    Bytes fat(const std::string& layout, unsigned kib, const std::vector<std::string>& steps) {
        std::string failed;
        Bytes b = disk_writers::makeFat(FatImage{scratch_, layout, kib, steps}, &failed);
        EXPECT_FALSE(b.empty()) << "failed: " << failed;
        return b;
    }

    // A 2HD floppy as PC-98 MS-DOS formats it, with a picture in a folder.
    Bytes floppy2hd() {
        hostFile("a.bmp", a_);
        hostFile("b.bmp", b_);
        return fat("-F 12 -S 1024 -s 1 -R 1 -f 2 -r 192 -M 0xFE -g 2/8", 1232,
                   {"mmd ::/CG", "mcopy {host}/a.bmp ::/CG/A.BMP", "mcopy {host}/b.bmp ::/B.BMP"});
    }

    static pc98::DiskMount mount(const Bytes& image, const std::string& name = "disk.img") {
        return pc98::openDiskImage(pc98::imageFromBytes(image), name);
    }

    // The file's bytes as the volume reads them, in uneven pieces; nullopt on a read fault.
    static std::optional<Bytes> readAll(pc98::Volume& volume, const std::vector<std::string>& path) {
        auto file = volume.open(path);
        if (!file) return Bytes{};
        Bytes out(file->size());
        std::size_t at = 0;
        while (at < out.size()) {
            long got = file->read(at, out.data() + at, std::min<std::size_t>(3001, out.size() - at));
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            at += static_cast<std::size_t>(got);
        }
        out.resize(at);
        return out;
    }

    static std::set<std::string> names(pc98::Volume& volume, const std::vector<std::string>& directory = {}) {
        std::set<std::string> out;
        if (auto entries = volume.list(directory))
            for (const auto& e : *entries) out.insert(e.name);
        return out;
    }

    void expectFloppyContent(pc98::Volume& volume) {
        EXPECT_EQ(names(volume), (std::set<std::string>{"CG", "B.BMP"}));
        EXPECT_EQ(names(volume, {"CG"}), (std::set<std::string>{"A.BMP"}));
        EXPECT_EQ(readAll(volume, {"CG", "A.BMP"}), a_);
        EXPECT_EQ(readAll(volume, {"B.BMP"}), b_);
        EXPECT_EQ(volume.open({"CG"}), nullptr);
        EXPECT_EQ(volume.open({"CG", "NONE.BMP"}), nullptr);
        EXPECT_FALSE(volume.list({"B.BMP"}).has_value());
    }

    std::string scratch_;
    Bytes a_ = disk_writers::pattern(70001, 1), b_ = disk_writers::pattern(1500, 2);
};

TEST_F(DiskImageTest, FloppyContainersAroundA2hdDisk) {
    const Bytes raw = floppy2hd();
    ASSERT_EQ(raw.size(), 1261568u);
    const std::vector<std::pair<const char*, Bytes>> images = {
        {"raw", raw},
        {"FDI", disk_writers::fdi(raw)},
        {"D88", disk_writers::d88(raw)},
        {"NFD r0", disk_writers::nfd0(raw)},
        {"NFD r1", disk_writers::nfd1(raw)},
    };
    for (const auto& [kind, image] : images) {
        SCOPED_TRACE(kind);
        pc98::DiskMount m = mount(image, "disk.hdm");
        ASSERT_TRUE(m.recognised);
        ASSERT_EQ(m.error, "");
        ASSERT_EQ(m.volumes.size(), 1u);
        EXPECT_EQ(m.volumes[0]->describe(), "FAT12 on disk.hdm");
        expectFloppyContent(*m.volumes[0]);
    }
}

TEST_F(DiskImageTest, AnOpenFileOutlivesItsVolume) {
    pc98::DiskMount m = mount(disk_writers::fdi(floppy2hd()));
    ASSERT_EQ(m.volumes.size(), 1u);
    auto file = m.volumes[0]->open({"CG", "A.BMP"});
    ASSERT_NE(file, nullptr);
    m.volumes.clear();
    Bytes got(a_.size());
    EXPECT_EQ(file->read(0, got.data(), got.size() + 10), static_cast<long>(a_.size()));
    EXPECT_EQ(got, a_);
    EXPECT_EQ(file->read(a_.size(), got.data(), 1), 0);
}

TEST_F(DiskImageTest, OlderTwoHdDiskWithoutBpbByItsMediaByte) {
    Bytes raw = floppy2hd();
    std::fill(raw.begin(), raw.begin() + 64, 0);  // no jump, no BPB
    for (const Bytes& image : {raw, disk_writers::fdi(raw)}) {
        pc98::DiskMount m = mount(image);
        ASSERT_EQ(m.volumes.size(), 1u) << m.error;
        expectFloppyContent(*m.volumes[0]);
    }
    raw[1024] = 0xF0;  // nor a 2HD media byte: nothing to go by
    EXPECT_FALSE(mount(raw).recognised);
    EXPECT_TRUE(mount(disk_writers::fdi(raw)).recognised);
    EXPECT_NE(mount(disk_writers::fdi(raw)).error, "");
}

TEST_F(DiskImageTest, FatKindsAndSectorSizes) {
    const Bytes picture = disk_writers::pattern(150000, 3);
    hostFile("p.bmp", picture);
    const std::vector<std::string> steps = {"mmd ::/CG", "mmd ::/CG/OLD", "mcopy {host}/p.bmp ::/CG/OLD/P.BMP"};
    struct Case {
        const char* what;
        std::string layout;
        unsigned kib;
        const char* kind;
        bool as256 = false;
    };
    const Case cases[] = {
        {"1.44 MB", "-F 12 -S 512 -s 1 -g 2/18", 1440, "FAT12"},
        {"FAT16", "-F 16 -S 512 -s 4", 16384, "FAT16"},
        {"FAT32", "-F 32 -S 512 -s 1", 34 * 1024, "FAT32"},
        {"2048-byte sectors", "-F 16 -S 2048 -s 1", 16384, "FAT16"},
        {"256-byte sectors", "-F 12 -S 512 -s 2", 2048, "FAT12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes raw = fat(c.layout, c.kib, steps);
        if (c.as256) raw = disk_writers::asSectorsOf256(raw);
        const std::uint32_t bytes = raw[0x0B] | raw[0x0C] << 8;
        disk_writers::Geometry g{bytes, 16, 2, static_cast<std::uint32_t>(raw.size() / (bytes * 32))};
        // A raw image of a floppy's size is one too; others need their container.
        pc98::DiskMount m = mount(raw.size() == 1474560 ? raw : disk_writers::fdi(raw, g));
        ASSERT_EQ(m.volumes.size(), 1u) << m.error;
        pc98::Volume& v = *m.volumes[0];
        EXPECT_EQ(v.describe().substr(0, 5), c.kind);
        EXPECT_EQ(names(v, {"CG"}), (std::set<std::string>{"OLD"}));
        EXPECT_EQ(readAll(v, {"CG", "OLD", "P.BMP"}), picture);
        auto entries = v.list({"CG", "OLD"});
        ASSERT_TRUE(entries && entries->size() == 1);
        EXPECT_EQ((*entries)[0].size, picture.size());
        EXPECT_NE((*entries)[0].date, 0);
    }
}

TEST_F(DiskImageTest, HardDiskContainersWithTwoPartitions) {
    const Bytes first = disk_writers::pattern(90000, 4), second = disk_writers::pattern(20000, 5);
    hostFile("1.bmp", first);
    hostFile("2.bmp", second);
    std::vector<disk_writers::PartitionSpec> parts(4);
    parts[0].fat = fat("-F 16 -S 512 -s 1", 4096, {"mmd ::/CG", "mcopy {host}/1.bmp ::/CG/ONE.BMP"});
    parts[1].fat = fat("-F 12 -S 1024 -s 1", 1024, {"mcopy {host}/2.bmp ::/TWO.BMP"});
    parts[1].sid = 0x81;
    parts[2].fat = parts[1].fat;  // sleeping: no drive of its own
    parts[2].sid = 0x01;
    parts[3].fat = disk_writers::pattern(4096, 6);  // another system's partition
    parts[3].mid = 0x94, parts[3].sid = 0xC4;
    // Heads and sectors as the disks' BIOS gives them: the table's places are in that geometry.
    auto sasi = disk_writers::partitioned(parts, 256, 33, 8);
    auto ide = disk_writers::partitioned(parts, 512, 17, 8);
    const std::vector<std::pair<const char*, Bytes>> images = {
        {"HDI", disk_writers::hdi(ide.bytes, ide.geometry)},
        {"NHD", disk_writers::nhd(ide.bytes, ide.geometry)},
        {"Virtual98 HDD", disk_writers::vhd(ide.bytes, ide.geometry)},
        {"THD", disk_writers::thd(sasi.bytes, sasi.geometry.cylinders)},
        {"HDI of 256-byte sectors", disk_writers::hdi(sasi.bytes, sasi.geometry)},
    };
    for (const auto& [kind, image] : images) {
        SCOPED_TRACE(kind);
        pc98::DiskMount m = mount(image, "disk.hdi");
        ASSERT_TRUE(m.recognised);
        ASSERT_EQ(m.volumes.size(), 2u) << m.error;
        EXPECT_EQ(m.volumes[0]->describe(), "FAT16 partition 1 of disk.hdi");
        EXPECT_EQ(m.volumes[1]->describe(), "FAT12 partition 2 of disk.hdi");
        EXPECT_EQ(readAll(*m.volumes[0], {"CG", "ONE.BMP"}), first);
        EXPECT_EQ(readAll(*m.volumes[1], {"TWO.BMP"}), second);
    }
}

TEST_F(DiskImageTest, NamesAndAttributesAsStored) {
    hostFile("x", disk_writers::pattern(100, 7));
    Bytes raw = fat("-F 12 -S 1024 -s 1 -R 1 -f 2 -r 192 -M 0xFE -g 2/8 -n PICTURES", 1232,
                    {"mcopy {host}/x ::/KANJI.BMP", "mcopy {host}/x ::/LEAD.BMP", "mcopy {host}/x ::/GONE.BMP",
                     "mcopy {host}/x ::/HIDDEN.BMP", "mattrib +h +s ::/HIDDEN.BMP", "mcopy {host}/x '::/Long picture name.bmp'",
                     "mcopy {host}/x ::/RO.BMP", "mattrib +r ::/RO.BMP", "mdel ::/GONE.BMP", "mcopy {host}/x ::/BLANK.BMP"});
    // "絵.BMP" in CP932, and a name beginning with E5h (a lead byte) as DOS stores it: 05h.
    ASSERT_EQ(disk_writers::renameEntry(raw, "KANJI   BMP", "\x8a\x47      BMP"), 1);
    ASSERT_EQ(disk_writers::renameEntry(raw, "LEAD    BMP", "\x05\x9c\x41     BMP"), 1);
    ASSERT_EQ(disk_writers::renameEntry(raw, "BLANK   BMP", "           "), 1);  // damage: no name at all
    pc98::DiskMount m = mount(raw);
    ASSERT_EQ(m.volumes.size(), 1u) << m.error;
    auto entries = m.volumes[0]->list({});
    ASSERT_TRUE(entries);
    std::map<std::string, std::uint8_t> found;
    for (const auto& e : *entries) found[e.name] = e.attributes;
    const std::map<std::string, std::uint8_t> expected = {
        {"\x8a\x47.BMP", 0x20}, {"\xe5\x9c\x41.BMP", 0x20}, {"HIDDEN.BMP", 0x26}, {"LONGPI~1.BMP", 0x20},
        {"RO.BMP", 0x21},
    };
    EXPECT_EQ(found, expected);  // no label, no long-name pieces, nothing deleted, nothing blank
    EXPECT_EQ(readAll(*m.volumes[0], {"\xe5\x9c\x41.BMP"}), disk_writers::pattern(100, 7));
}

TEST_F(DiskImageTest, DirectoryOfAThousandEntries) {
    fs::create_directory(scratch_ + "/many");
    for (int i = 0; i < 1000; ++i) disk_writers::writeFile(scratch_ + "/many/P" + std::to_string(i) + ".BMP", Bytes(10, 1));
    Bytes raw = fat("-F 16 -S 512 -s 1", 8192, {"mmd ::/MANY", "mcopy {host}/many/* ::/MANY/"});
    pc98::DiskMount m = mount(disk_writers::fdi(raw, {512, 16, 2, 512}));
    ASSERT_EQ(m.volumes.size(), 1u) << m.error;
    std::set<std::string> listed = names(*m.volumes[0], {"MANY"});
    EXPECT_EQ(listed.size(), 1000u);
    EXPECT_TRUE(listed.count("P0.BMP") && listed.count("P999.BMP"));
}

// Damage met while reading is a read fault or a directory that cannot be
// read; it never crashes or hangs.
TEST_F(DiskImageTest, DamagedFileSystems) {
    const Bytes clean = floppy2hd();
    // Where things are on this 2HD layout: FAT at 1024, root at 5120, clusters from 11264 (cluster 2).
    auto fatEntry = [](Bytes& img, std::uint32_t cluster, std::uint32_t value) {
        std::size_t at = 1024 + cluster + cluster / 2;
        std::uint32_t old = img[at] | img[at + 1] << 8;
        std::uint32_t v = cluster & 1 ? (old & 0x000F) | value << 4 : (old & 0xF000) | value;
        img[at] = static_cast<std::uint8_t>(v), img[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto entryOf = [](const Bytes& img, const char* name) -> std::size_t {
        for (std::size_t i = 5120; i + 32 <= img.size(); i += 32)
            if (std::memcmp(img.data() + i, name, 11) == 0) return i;
        return 0;
    };
    // The entry becomes a subdirectory entry whose directory starts at `cluster`.
    auto intoSubdirectory = [&](Bytes& img, const char* name, std::uint32_t cluster) {
        const std::size_t entry = entryOf(img, name);
        img[entry + 11] = 0x10;
        disk_writers::put16(img, entry + 26, cluster);
    };
    const std::size_t aEntry = entryOf(clean, "A       BMP"), cgEntry = entryOf(clean, "CG         ");
    ASSERT_TRUE(aEntry && cgEntry);
    const std::uint32_t aCluster = clean[aEntry + 26] | clean[aEntry + 27] << 8;
    const std::uint32_t cgCluster = clean[cgEntry + 26] | clean[cgEntry + 27] << 8;

    {
        SCOPED_TRACE("a chain that loops");
        Bytes img = clean;
        fatEntry(img, aCluster + 3, aCluster + 1);
        EXPECT_EQ(readAll(*mount(img).volumes.at(0), {"CG", "A.BMP"}), std::nullopt);
    }
    {
        SCOPED_TRACE("a chain that leaves the disk");
        Bytes img = clean;
        fatEntry(img, aCluster + 2, 0xF00);
        EXPECT_EQ(readAll(*mount(img).volumes.at(0), {"CG", "A.BMP"}), std::nullopt);
    }
    {
        SCOPED_TRACE("a size beyond the chain");
        Bytes img = clean;
        const std::size_t entry = entryOf(img, "A       BMP");
        disk_writers::put32(img, entry + 28, 900000);
        EXPECT_EQ(readAll(*mount(img).volumes.at(0), {"CG", "A.BMP"}), std::nullopt);
    }
    {
        SCOPED_TRACE("a directory that contains itself");
        Bytes img = clean;
        // CG's own entry for A.BMP becomes a subdirectory starting at CG's cluster.
        intoSubdirectory(img, "A       BMP", cgCluster);
        auto m = mount(img);
        EXPECT_TRUE(m.volumes.at(0)->list({"CG"})->empty());
        EXPECT_FALSE(m.volumes.at(0)->list({"CG", "A.BMP"}).has_value());
    }
    {
        SCOPED_TRACE("a directory two entries lead to");
        Bytes img = clean;
        // B.BMP becomes a second entry for CG's directory: its copies would multiply at each level.
        intoSubdirectory(img, "B       BMP", cgCluster);
        auto m = mount(img);
        EXPECT_EQ(names(*m.volumes.at(0)), (std::set<std::string>{"CG"}));
        EXPECT_FALSE(m.volumes.at(0)->list({"B.BMP"}).has_value());
        EXPECT_EQ(names(*m.volumes.at(0), {"CG"}), (std::set<std::string>{"A.BMP"}));
    }
    {
        SCOPED_TRACE("a directory chain that loops");
        Bytes img = clean;
        // The directory's one cluster leads back to itself, after being filled with entries.
        std::fill(img.begin() + 11264 + (cgCluster - 2) * 1024 + 96, img.begin() + 11264 + (cgCluster - 1) * 1024, 'X');
        fatEntry(img, cgCluster, cgCluster);
        auto m = mount(img);
        EXPECT_FALSE(m.volumes.at(0)->list({"CG"}).has_value());
        EXPECT_EQ(m.volumes.at(0)->open({"CG", "A.BMP"}), nullptr);
    }
    {
        SCOPED_TRACE("a file system larger than its image");
        Bytes img = clean;
        disk_writers::put16(img, 0x13, 4000);
        auto m = mount(disk_writers::fdi(img));
        EXPECT_TRUE(m.recognised);
        EXPECT_TRUE(m.volumes.empty());
        EXPECT_EQ(m.error, "FDI image: the FAT file system is larger than its disk (4096000 bytes, 1261568 held)");
    }
}

TEST_F(DiskImageTest, DamagedContainers) {
    const Bytes raw = floppy2hd();
    struct Case {
        const char* what;
        Bytes image;
        const char* error;
    };
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    Bytes hdi = disk_writers::hdi(raw, {512, 17, 8, 19});
    Bytes d88 = disk_writers::d88(raw);
    disk_writers::put32(d88, 0x20 + 4 * 7, 0x7FFFFFF0);  // a track offset beyond the image
    const Case cases[] = {
        {"FDI data beyond the file", cut(disk_writers::fdi(raw), 600000),
         "FDI image cut short: its header gives 1265664 bytes, the file holds 600000"},
        {"HDI data beyond the file", cut(hdi, 100000), "HDI image cut short: its header gives 1327104 bytes, the file holds 100000"},
        {"D88 cut short", cut(disk_writers::d88(raw), 5000), "D88 image cut short: its header gives 1281968 bytes, the file holds 5000"},
        {"D88 track outside", cut(d88, d88.size()), "D88 track 7 lies outside the image"},
        {"NFD r0 header cut", cut(disk_writers::nfd0(raw), 3000), "NFD r0 image cut short: its header gives 68096 bytes, the file holds 3000"},
        {"NFD r0 data cut", cut(disk_writers::nfd0(raw), 900000), "NFD r0 image cut short: its header gives 1329680 bytes, the file holds 900000"},
        {"NFD r1 cut", cut(disk_writers::nfd1(raw), 20000), "NFD r1 image cut short: its header gives 23136 bytes, the file holds 20000"},
        {"NHD header cut", cut(disk_writers::nhd(raw, {512, 17, 8, 19}), 100), "NHD image cut short: its header gives 288 bytes, the file holds 100"},
        {"Virtual98 HDD cut", cut(disk_writers::vhd(raw, {512, 17, 8, 19}), 9000),
         "Virtual98 HDD image cut short: its header gives 1323228 bytes, the file holds 9000"},
        {"HDI without partitions", disk_writers::hdi(Bytes(512 * 17 * 8 * 2, 0), {512, 17, 8, 2}), "HDI image: no DOS partition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc98::DiskMount m = mount(c.image);
        EXPECT_TRUE(m.recognised);
        EXPECT_TRUE(m.volumes.empty());
        EXPECT_EQ(m.error, c.error);
    }
}

TEST(DiskImageKinds, OtherFilesAreNoDiskImages) {
    Bytes zip = {'P', 'K', 3, 4};
    zip.resize(1261568, 0);  // even of a floppy's size
    const Bytes text(3000, 'a');
    for (const Bytes& b : {zip, text, Bytes{}, Bytes(1474560, 0)}) {
        pc98::DiskMount m = pc98::openDiskImage(pc98::imageFromBytes(b), "x");
        EXPECT_FALSE(m.recognised);
        EXPECT_TRUE(m.volumes.empty());
        EXPECT_EQ(m.error, "");
    }
    EXPECT_EQ(pc98::openImageFile("/nonexistent/disk.hdi"), nullptr);
    // A FIFO is refused at once, not waited on for a writer.
    std::string dir = (fs::temp_directory_path() / "pixvu-fifo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string fifo = dir + "/disk.hdi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(pc98::openImageFile(fifo), nullptr);
    fs::remove_all(dir);
}

TEST_F(DiskImageTest, ImageFileStaysAsItWas) {
    const std::string path = hostFile("disk.fdi", disk_writers::fdi(floppy2hd()));
    const Bytes before = disk_writers::readFile(path);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    {
        auto source = pc98::openImageFile(path);
        ASSERT_NE(source, nullptr);
        pc98::DiskMount m = pc98::openDiskImage(std::move(source), "disk.fdi");
        ASSERT_EQ(m.volumes.size(), 1u);
        expectFloppyContent(*m.volumes[0]);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(disk_writers::readFile(path), before);
}

}  // namespace
