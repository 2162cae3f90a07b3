#pragma once
// Between two in-process runs of the viewer: what a process end would give
// back. The argument copies and the name buffer live until the program ends.
#include <cstdlib>

#include "viewer/state/viewer_state.h"

inline void releaseViewerProcess() {
    if (expandedArgs) {
        for (int i = 0; i < expandedArgsCapacity; ++i) std::free(expandedArgs[i]);
        std::free(expandedArgs);
    }
    expandedArgs = nullptr;
    expandedArgsCapacity = 0;
    std::free(viewer.fileName);
    viewer = {};
}
