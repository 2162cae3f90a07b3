#pragma once
// The command line: wildcard expansion, the leading switches, the usage text.
#include <cstdint>

// Expands the wildcards of every argument into expandedArgs; on return the
// list is expandedArgs and the count the index of its last entry. 0, or -1
// when a copy could not be had (nothing printed).
int expandArguments(int& argc, char**& argv);
void parseSwitches(std::int16_t& firstFileIndex, char** argv, int lastIndex);
void printUsage();
