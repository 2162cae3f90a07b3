#pragma once
// The PC-98 text screen in the terminal: its rows as printed lines after the run.
#include <string>
#include <vector>

namespace host {

// The text screen's rows as the terminal prints them after the run: from the
// first row that holds a character, one line each.
std::string textScreenLines(const std::vector<std::string>& rows);

}  // namespace host
