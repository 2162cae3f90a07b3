#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "host/screen/font.h"
#include "host/frontends/frontend.h"
#include "host/base/options.h"
#include "host/screen/screen_recorder.h"
#include "host/screen/transcript.h"
#include "machine/machine.h"

namespace host {

// The world around the guest while it runs: keys from the frontend, frames
// for the frontend and the snapshot folder at each key wait, display change
// and the end, and the transcript of the console. The native program's
// runs and the page's go through it.
class Session final : public pc98::MachineHost {
public:
    struct Settings {
        Encoding encoding = Encoding::Utf8;
        ScreenRecorder* snapshots = nullptr;  // --snapshot's series, the caller's; it outlives the session
        std::filesystem::path fontRom;    // empty: the one made at build time (defaultFontRom())
        std::optional<FontRom> userFont;  // --font, read already; else fontRom
        std::FILE* warnings = stderr;     // one line each: missing font, a snapshot that failed
    };

    Session(pc98::Machine& machine, Frontend& frontend, Settings settings);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the program through the frontend, as this machine's host and on
    // this machine (pc98::machine() answers it on the program's thread), and
    // returns its exit code. The end (exit.png, the last frame, the rest of
    // the transcript) is done on every way out of the program.
    int run(const std::function<int()>& program);

    int snapshotFailures() const { return snapshots_ ? snapshots_->failures() : 0; }
    // The first error of standard output while the transcript went there
    // (errno), 0 when none came.
    int transcriptError() const { return transcriptError_; }

    int readKey() override;
    int keyAhead() override;
    void keyWaitStarting() override;
    void displayChanged() override;
    void consoleOutput(const std::uint8_t* bytes, std::size_t count) override;
    void fileOpened(const char* dosName) override;

private:
    bool framesWanted() const { return frontend_.wantsFrames() || snapshots_; }
    void show(FrameMoment moment);
    void finish();
    void transcribe(std::string_view text);
    void noteTranscriptError();
    // A termination signal heard is taken here, on the guest's thread at its
    // calls into the host: the program ends as DOS ends it, with 128 + the
    // signal, once.
    void takeTermination();
    void writeHiddenLines();

    pc98::Machine& machine_;
    Frontend& frontend_;
    std::FILE* warnings_;
    Font font_;
    Transcript transcript_;
    ScreenRecorder* snapshots_;
    Encoding encoding_;
    int transcriptError_ = 0;
    bool terminationTaken_ = false;
    // What the viewer printed while the frontend hid the transcript, for
    // stderr once the frontend has let go of the terminal.
    std::string hidden_;
};

}  // namespace host
