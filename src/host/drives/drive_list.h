#pragma once
#include <cstdio>

#include "host/base/options.h"

namespace pc98 {
class Drives;
}

namespace host {

// Each drive's folders and files, as DIR /S prints them: a block per
// directory with its entries' names (in the person's encoding, made safe for
// a terminal), sizes and dates, and the totals. Returns the exit code: 0.
int listDrives(pc98::Drives& drives, Encoding encoding, std::FILE* out);

}  // namespace host
