// Arbitrary bytes as a bitmap file, through the whole road a file takes:
// open, signature, header and colour table, every fill and pass, in every
// layout at 400 and 480 lines, on a freshly reset machine each time. After
// each run the machine must be as a finished run leaves it; anything else
// aborts, so that libFuzzer keeps the input.
//
// Input: byte 0 picks the switches and the far heap, the rest is the file.
//   bits 0-1  layout: 0 top-left, 1 /C, 2 /T, 3 /T then /C (the last wins)
//   bit 2     /V (480 lines)
//   bit 3     /L
//   bit 4     /I
//   bit 5     /S
//   bits 6-7  far heap: 0 the default, 1 one chunk and nothing more (the
//             stream goes unbuffered), 2 one chunk and a stream buffer,
//             3 three chunks and a stream buffer
// /K is always given: a run must never wait for a key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "robust_harness.h"

namespace {

// The input file, in a directory of this process's own; named by its whole
// path, so that the working directory (where libFuzzer writes what it finds)
// stays as it was.
std::string scratchDirectory;
std::string inputPath;

void writeInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(inputPath.c_str(), "wb");
    if (!f) {
        std::perror("bmp_fuzz: cannot write the input file");
        std::abort();
    }
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::size_t farHeapFor(unsigned choice) {
    switch (choice & 3) {
    case 1: return robust::ONE_CHUNK_BYTES;
    case 2: return robust::ONE_CHUNK_BYTES + robust::STREAM_BUFFER_BYTES;
    case 3: return 3 * robust::ONE_CHUNK_BYTES + robust::STREAM_BUFFER_BYTES;
    default: return pc98::FarHeap::kDefaultBudget;
    }
}

void removeScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One directory per process: parallel jobs must not share the file.
    std::string pattern = (std::filesystem::temp_directory_path() / "pixvu-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror("bmp_fuzz: no scratch directory");
        std::abort();
    }
    scratchDirectory = buffer.data();
    inputPath = scratchDirectory + "/F.BMP";
    std::atexit(removeScratchDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned control = data[0];
    writeInput(data + 1, size - 1);

    std::vector<std::string> args;
    switch (control & 3) {
    case 1: args.push_back("/C"); break;
    case 2: args.push_back("/T"); break;
    case 3: args.push_back("/T"); args.push_back("/C"); break;
    default: break;
    }
    const bool lines480 = control & 0x04;
    const bool keep = control & 0x20;
    if (lines480) args.push_back("/V");
    if (control & 0x08) args.push_back("/L");
    if (control & 0x10) args.push_back("/I");
    if (keep) args.push_back("/S");
    args.push_back("/K");
    args.push_back(inputPath);

    robust::powerOn(farHeapFor(control >> 6));
    const int code = robust::runViewer(args);

    robust::Expected expected;
    expected.tileAt480 = (control & 3) == 2 && lines480;
    expected.keepScreen = keep && !lines480;
    const std::vector<std::string> bad = robust::checkRun(code, expected);
    if (!bad.empty()) {
        std::fprintf(stderr, "bmp_fuzz: invariant broken (control byte %02x, file of %zu bytes):\n%s", control,
                     size - 1, robust::joined(bad).c_str());
        std::abort();
    }
    return 0;
}
