#include "host/frontends/terminal/text_layer.h"

namespace host {

std::string textScreenLines(const std::vector<std::string>& rows) {
    std::string out;
    bool started = false;
    for (const std::string& row : rows) {
        started = started || !row.empty();
        if (started) out += row + "\n";
    }
    return out;
}

}  // namespace host
