#pragma once
// One whole viewer run in-process, as one DOS process on a freshly reset
// machine, and the checks every run must pass however bad its input was.
// Shared by the fuzz target and the robustness tests; free of GoogleTest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "viewer/program/file_loop.h"
#include "viewer/program/viewer_main.h"
#include "viewer/state/viewer_state.h"
#include "machine/machine.h"
#include "viewer_process.h"

namespace robust {

constexpr std::size_t ONE_CHUNK_BYTES = CHUNK_ALLOC_BYTES;
constexpr std::size_t STREAM_BUFFER_BYTES = 512;  // the run-time's buffer for a bitmap stream

inline void releaseProcessMemory() { releaseViewerProcess(); }

// Power-on with a far heap of `farHeapBytes` and the trace kept in memory
// when asked, so that the checks can read it (and the video store counts:
// how many went past video memory).
inline void powerOn(std::size_t farHeapBytes = pc98::FarHeap::kDefaultBudget, bool keepTrace = true) {
    releaseProcessMemory();
    pc98::Machine& m = pc98::machine();
    m.settings = {};
    m.settings.farHeapBytes = farHeapBytes;
    m.trace.keepInMemory(keepTrace);
    m.reset();
}

// The machine as other tests expect to find it: default settings, nothing
// kept, no host.
inline void powerDown() {
    releaseProcessMemory();
    pc98::Machine& m = pc98::machine();
    m.setHost(nullptr);
    m.settings = {};
    m.trace.keepInMemory(false);
    m.reset();
}

// runViewerProgram over a vector of arguments; "PIXVU" stands in entry 0.
inline int runViewer(const std::vector<std::string>& arguments) {
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.emplace_back("PIXVU");
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runViewerProgram(static_cast<int>(args.size()), argv.data());
}

// What a run's end must look like.
struct Expected {
    int exitCode = 0;
    bool tileAt480 = false;     // only then may stores land beyond video memory
    bool keepScreen = false;    // /S in the 400-line mode: the picture stays
    bool graphicsPhase = true;  // false for runs that end before the display is touched
    bool breakAllowed = false;  // STOP before the program took the key over
    bool displayAsLeft = false; // DOS ended the program: the display stays as it was then
};

inline bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Every violated invariant, in words; empty when the run ended as it must.
inline std::vector<std::string> checkRun(int exitCode, const Expected& expected) {
    std::vector<std::string> bad;
    pc98::Machine& m = pc98::machine();
    auto fail = [&](std::string what) { bad.push_back(std::move(what)); };

    if (exitCode != expected.exitCode)
        fail("exit code " + std::to_string(exitCode) + ", expected " + std::to_string(expected.exitCode));
    if (m.videoProbe.droppedStores != 0 && !expected.tileAt480)
        fail(std::to_string(m.videoProbe.droppedStores) + " stores beyond video memory");
    // The tile layout at 480 lines reaches line 958 at most: bank 18.
    if (m.video.bankRegister > 18) fail("bank register " + std::to_string(m.video.bankRegister));
    if (m.files.openCount() != 0) fail(std::to_string(m.files.openCount()) + " DOS files still open");
    if (m.farHeap.used() != 0 || m.farHeap.liveBlocks() != 0)
        fail("far heap holds " + std::to_string(m.farHeap.used()) + " bytes in " +
             std::to_string(m.farHeap.liveBlocks()) + " blocks");
    if (m.interrupts.vector(pc98::Interrupts::kStopVector) == onStopKey) fail("STOP vector left on the viewer");
    if (!m.interrupts.enabled()) fail("interrupts left disabled");

    const pc98::CrtState& d = m.crt;
    if (expected.displayAsLeft) {
        // nothing to check: DOS does not know the program's display
    } else if (expected.keepScreen) {
        if (!d.color256) fail("/S: the 256-colour mode was switched off");
    } else {
        if (d.color256) fail("256-colour mode left on");
        if (expected.graphicsPhase && !d.cursorOn) fail("text cursor left off");
    }
    if (!expected.displayAsLeft && !d.textOn) fail("text display left off");
    if (!expected.keepScreen && !expected.displayAsLeft && (d.modeAL != m.settings.bootModeAL || d.modeBH != m.settings.bootModeBH))
        fail("display mode not restored");

    for (const std::string& line : m.trace.lines()) {
        bool ok = startsWith(line, "out ") || startsWith(line, "in ") || startsWith(line, "int ") || line == "cli" ||
                  line == "sti" || (expected.breakAllowed && line == "break");
        if (!ok) {
            fail("malformed trace line \"" + line.substr(0, 80) + "\"");
            break;
        }
    }
    return bad;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace robust
