// Thousands of files at once: 10,000 names on one command line (missing
// files, files that are no bitmaps and small pictures, mixed) and a wildcard
// that matches 10,000 files. Every file must be opened in order and get its
// message or its panel, none dropped, with the far heap back to empty. The
// peak resident size is reported, not asserted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bmp_writer.h"
#include "robust_harness.h"

namespace {

using pc98::machine;

constexpr int FILES = 10000;
constexpr int PICTURE_EVERY = 97;  // one file in so many is a picture; the rest are text

enum class Kind { Missing, NotBitmap, Picture };

struct Entry {
    std::string name;
    Kind kind;
};

// Bytes the C heap has handed out and not had back (not meaningful under
// the address sanitizer, whose allocator keeps its own books).
long liveHeapKiB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Follows the run as it goes, keeping nothing but counters: the names of
// the opens against the list, and each file's message or panel line.
class OrderChecker : public pc98::MachineHost {
public:
    explicit OrderChecker(const std::vector<Entry>& entries) : entries_(entries) {
        cookie_io_functions_t io{nullptr, &OrderChecker::traceWrite, nullptr, nullptr};
        trace_ = fopencookie(this, "w", io);
        setvbuf(trace_, nullptr, _IOFBF, 1 << 16);
        machine().trace.writeTo(trace_);
    }
    ~OrderChecker() override {
        machine().trace.writeTo(nullptr);
        std::fclose(trace_);
    }
    OrderChecker(const OrderChecker&) = delete;
    OrderChecker& operator=(const OrderChecker&) = delete;

    void consoleOutput(const std::uint8_t* bytes, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != '\n') {
                line_ += static_cast<char>(bytes[i]);
                continue;
            }
            // A picture's panel has no line break of its own: it ends with
            // the next banner's.
            if (reported_ < entries_.size() && line_.find(expectedText(entries_[reported_])) != std::string::npos)
                ++reported_;
            line_.clear();
        }
    }
    int readKey() override {
        ++keyWaits_;
        return ' ';
    }

    void flush() { std::fflush(trace_); }
    std::size_t opened() const { return opened_; }
    std::size_t outOfOrder() const { return outOfOrder_; }
    std::size_t reported() const { return reported_; }
    int keyWaits() const { return keyWaits_; }
    std::string firstMisfit() const { return firstMisfit_; }

private:
    static std::string expectedText(const Entry& e) {
        static const std::string missing = fixture::shiftJis("ファイルが見つかりません. - ");
        static const std::string notBitmap = fixture::shiftJis("このファイルはビットマップファイルではありません. - ");
        static const std::string panel = fixture::shiftJis("ファイル名  :");
        switch (e.kind) {
        case Kind::Missing: return missing + e.name;
        case Kind::NotBitmap: return notBitmap + e.name;
        default: return panel + e.name;
        }
    }

    static ssize_t traceWrite(void* self, const char* bytes, std::size_t count) {
        auto* c = static_cast<OrderChecker*>(self);
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != '\n') {
                c->traceLine_ += bytes[i];
                continue;
            }
            if (c->traceLine_.rfind("int 21 ax=3d00", 0) == 0) c->opening(c->traceLine_);
            c->traceLine_.clear();
        }
        return static_cast<ssize_t>(count);
    }
    void opening(const std::string& line) {
        const std::size_t open = line.find('"');
        const std::size_t close = line.find('"', open + 1);
        const std::string name = line.substr(open + 1, close - open - 1);
        if (opened_ >= entries_.size() || name != entries_[opened_].name) {
            if (outOfOrder_++ == 0)
                firstMisfit_ = "open " + std::to_string(opened_) + " was " + name + ", expected " +
                               (opened_ < entries_.size() ? entries_[opened_].name : "none");
        }
        ++opened_;
    }

    const std::vector<Entry>& entries_;
    std::FILE* trace_;
    std::string traceLine_;
    std::string line_;
    std::size_t opened_ = 0;
    std::size_t outOfOrder_ = 0;
    std::size_t reported_ = 0;
    int keyWaits_ = 0;
    std::string firstMisfit_;
};

class RobustLoadTest : public ::testing::Test {
protected:
    // F00000.BMP and on: one picture in PICTURE_EVERY, the rest text.
    void makeFiles(int count) {
        fixture::BmpLayout picture;
        picture.width = 16;
        picture.height = 8;
        picture.clrUsed = 4;
        picture.palette.assign(4, {10, 20, 30, 0});
        picture.pixels.assign(16 * 8, 2);
        const std::vector<std::uint8_t> bitmap = fixture::buildBmp(picture);
        const std::vector<std::uint8_t> text = {'t', 'e', 'x', 't', '\n'};
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%05d.BMP", i);
            const bool isPicture = i % PICTURE_EVERY == 0;
            fixture::writeFile(name, isPicture ? bitmap : text);
            files.push_back({name, isPicture ? Kind::Picture : Kind::NotBitmap});
        }
    }
    void TearDown() override { robust::powerDown(); }

    void runAndCheck(const std::vector<std::string>& args, const std::vector<Entry>& expected) {
        robust::powerOn(pc98::FarHeap::kDefaultBudget, false);
        const long before = peakResidentKiB();
        const long heapBefore = liveHeapKiB();
        OrderChecker checker(expected);
        machine().setHost(&checker);
        const int code = robust::runViewer(args);
        machine().setHost(nullptr);
        checker.flush();
        const long after = peakResidentKiB();
        const long heapAfter = liveHeapKiB();

        const std::vector<std::string> bad = robust::checkRun(code, {});
        EXPECT_TRUE(bad.empty()) << robust::joined(bad);
        EXPECT_EQ(checker.opened(), expected.size());
        EXPECT_EQ(checker.outOfOrder(), 0u) << checker.firstMisfit();
        EXPECT_EQ(checker.reported(), expected.size()) << "files with their message or panel, in order";
        EXPECT_EQ(checker.keyWaits(), 0);
        std::cout << "[ load     ] " << expected.size() << " files; peak resident size " << after / 1024
                  << " MiB (" << (after - before) / 1024 << " MiB more than before the run); C heap "
                  << heapAfter - heapBefore
                  << " KiB more at the end (the argument table and its copies, the last directory search)\n";
        RecordProperty("peak_resident_kib", std::to_string(after));
    }

    fixture::ScratchDir dir;
    std::vector<Entry> files;
};

TEST_F(RobustLoadTest, TenThousandNamesOnOneCommandLine) {
    // Explicit names, as a host shell hands them over: 100 files, each named
    // many times, and a missing name in every third place. (The directory is
    // kept small: every name costs a directory search of its own.)
    makeFiles(100);
    std::vector<std::string> args = {"/I", "/K"};
    std::vector<Entry> expected;
    for (int i = 0; static_cast<int>(expected.size()) < FILES; ++i) {
        if (i % 3 == 2) {
            char name[16];
            std::snprintf(name, sizeof name, "M%05d.BMP", i);
            expected.push_back({name, Kind::Missing});
        } else {
            expected.push_back(files[static_cast<std::size_t>(i) % files.size()]);
        }
        args.push_back(expected.back().name);
    }
    runAndCheck(args, expected);
}

TEST_F(RobustLoadTest, WildcardMatchingTenThousandFiles) {
    makeFiles(FILES);
    runAndCheck({"/I", "/K", "F*.BMP"}, files);
}

}  // namespace
