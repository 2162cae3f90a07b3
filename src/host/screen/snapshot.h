#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/screen/compositor.h"
#include "host/screen/png_encoder.h"
#include "host/screen/screen_recorder.h"

namespace host {

// encodePng() into `file`, which appears whole or not at all: written under a
// temporary name of its own in the same folder, made afresh (never through
// a link or over a file there), then renamed over the name. An empty
// string, or why it failed (naming the file).
std::string writePng(const Frame& frame, const std::filesystem::path& file);

// The pictures of --snapshot=DIR: 0001.png, 0002.png, ... one per key wait,
// and exit.png at the end. Frames are named as they come and encoded by
// worker threads (one fewer than the cores, as many as a batch's memory
// allows, each started when the others are busy) through a bounded queue of
// twice their number, so that the guest waits only when the workers fall
// behind; the first and the last picture are written by the caller, which
// has nothing else to do then. Each file that cannot be written is named on
// `warnings`, one line, and counted.
class SnapshotSeries final : public ScreenRecorder {
public:
    explicit SnapshotSeries(std::filesystem::path directory, std::FILE* warnings = stderr, int workers = 0);
    ~SnapshotSeries() override;  // finish()
    SnapshotSeries(const SnapshotSeries&) = delete;
    SnapshotSeries& operator=(const SnapshotSeries&) = delete;

    // Makes the folder if it is missing (never through a link in its place)
    // and opens it, once: every picture is written into what was opened,
    // under an advisory lock on the folder that keeps a second run out. The
    // numbered pictures and exit.png an earlier run left are removed; a
    // folder where a picture of such a name is no screen's (640 x 400 or
    // 640 x 480) is somebody's own, and refused. An empty string, or why not.
    std::string create();
    // The frame's layers, its next number's picture or exit.png; its RGB and
    // text rows are dropped.
    void keyWait(Frame frame) override;
    void exit(Frame frame) override;
    // Waits until every picture queued so far is written or has failed.
    void finish() override;

    const std::filesystem::path& directory() const { return directory_; }
    int keyWaits() const { return count_; }
    int failures() const override;  // files not written, so far

private:
    struct Job {
        Frame frame;
        std::string name;
    };
    void queue(Frame frame, std::string name);
    void work();
    void writeNext(std::unique_lock<std::mutex>& lock);  // the front job, the lock let go meanwhile
    void write(const Job& job);
    std::string openFolder();
    void openLate();
    std::string takeFolder();

    std::filesystem::path directory_;
    int folder_ = -1;  // the folder opened, and locked, by create()
    std::string createError_;  // why it could not be
    std::FILE* warnings_;
    int workerCount_;
    int count_ = 0;
    bool firstWritten_ = false;  // by the caller (the guest's thread only)

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    int busy_ = 0;  // jobs taken, not yet done
    int idle_ = 0;  // workers waiting for a job
    bool stopping_ = false;
    int failures_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace host
