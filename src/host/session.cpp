#include "host/session.h"

#include <cerrno>
#include <utility>

#include "host/base/sanitise.h"
#include "host/frontends/termination_signal.h"

namespace host {

Session::Session(pc98::Machine& machine, Frontend& frontend, Settings settings)
    : machine_(machine),
      frontend_(frontend),
      warnings_(settings.warnings),
      font_(settings.userFont ? Font(std::move(*settings.userFont)) : Font(settings.fontRom, settings.warnings)),
      transcript_(settings.encoding, [this](std::string_view text) { transcribe(text); }),
      snapshots_(settings.snapshots),
      encoding_(settings.encoding) {}

Session::~Session() {
    if (&machine_.host() == this) machine_.setHost(nullptr);
}

int Session::run(const std::function<int()>& program) {
    machine_.setHost(this);
    // Bound here for the frontend (a guest thread takes the caller's
    // machine) and on the thread that runs the program, whichever it is.
    pc98::MachineBinding bindCaller(machine_);
    int code = 0;
    try {
        code = frontend_.run([&] {
            pc98::MachineBinding bindGuest(machine_);
            int code = 0;
            try {
                code = program();
            } catch (...) {
                finish();
                throw;
            }
            finish();
            return code;
        });
    } catch (...) {
        writeHiddenLines();
        throw;
    }
    writeHiddenLines();
    return code;
}

int Session::readKey() {
    takeTermination();
    const int key = frontend_.readKey();
    takeTermination();  // the key that ended the wait, if any, is not the program's
    return key;
}

int Session::keyAhead() {
    takeTermination();
    return frontend_.keyAhead();
}

void Session::keyWaitStarting() {
    takeTermination();
    frontend_.flushTranscript();  // the prompt stands before the wait
    noteTranscriptError();
    show(FrameMoment::KeyWait);
}

void Session::displayChanged() {
    takeTermination();
    if (frontend_.wantsFrames() && frontend_.wantsDisplayChanges()) show(FrameMoment::DisplayChanged);
}

void Session::consoleOutput(const std::uint8_t* bytes, std::size_t count) {
    takeTermination();
    transcript_.write(bytes, count);
}

void Session::fileOpened(const char* dosName) {
    takeTermination();
    frontend_.fileOpened(sanitiseUtf8(dosName));  // a title: no controls, no bidirectional overrides
}

void Session::takeTermination() {
    if (terminationTaken_) return;
    if (const int signal = terminationSignal()) {
        terminationTaken_ = true;
        throw pc98::ProgramExit{128 + signal};
    }
}

void Session::transcribe(std::string_view text) {
    if (frontend_.hidesTranscript()) {
        hidden_ += text;
        return;
    }
    frontend_.transcript(text);
    noteTranscriptError();
}

void Session::noteTranscriptError() {
    if (!transcriptError_ && std::ferror(stdout)) transcriptError_ = errno ? errno : EIO;
}

void Session::writeHiddenLines() {
    if (hidden_.empty() || !warnings_) return;
    std::string_view rest = hidden_;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        // A line the program went back over with CR shows as its last pass.
        if (const std::size_t back = line.rfind('\r'); back != line.npos) line.remove_prefix(back + 1);
        if (line.find_first_not_of(' ') == line.npos) continue;
        const std::string shown = sanitise(line, encoding_) + "\n";
        std::fwrite(shown.data(), 1, shown.size(), warnings_);
    }
    std::fflush(warnings_);
    hidden_.clear();
}

void Session::show(FrameMoment moment) {
    if (!framesWanted()) return;
    // RGB and the text's characters only for a frontend: a snapshot is made
    // from the layers themselves, and its series drops the rest.
    const bool present = frontend_.wantsFrames();
    Frame frame = composeFrame(machine_, font_, present ? FrameParts::All : FrameParts::Layers);
    if (present) frontend_.present(frame, moment);  // which copies what it keeps
    if (!snapshots_ || moment == FrameMoment::DisplayChanged) return;
    if (moment == FrameMoment::KeyWait) snapshots_->keyWait(std::move(frame));
    else snapshots_->exit(std::move(frame));
}

void Session::finish() {
    transcript_.finish();
    frontend_.flushTranscript();
    noteTranscriptError();
    show(FrameMoment::End);
    if (snapshots_) snapshots_->finish();  // every picture on disk, or named as failed, before the run ends
}

}  // namespace host
