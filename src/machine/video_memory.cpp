#include "machine/video_memory.h"

namespace pc98 {

void VideoMemory::reset() {
    bytes.fill(VideoByte{});
    sink.fill(VideoByte{});
    bankRegister = 0;
    window = bytes.data();
    bankStores = 0;
    windowStores = 0;
    droppedStores = 0;
}

}  // namespace pc98
