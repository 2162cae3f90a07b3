#pragma once
#include "host/screen/compositor.h"

namespace host {

// Where a run's screens of its key waits and of its end are kept: the
// --snapshot folder (SnapshotSeries).
class ScreenRecorder {
public:
    virtual ~ScreenRecorder() = default;
    // The frame's layers; its RGB and text rows may be dropped.
    virtual void keyWait(Frame frame) = 0;
    virtual void exit(Frame frame) = 0;
    // Waits until every screen given so far is kept or has failed.
    virtual void finish() = 0;
    virtual int failures() const = 0;  // screens not kept, so far
};

}  // namespace host
