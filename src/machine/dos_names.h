#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc98 {

// File names as the DOS of a Japanese PC-98 has them: code page 932
// (Shift-JIS), a double-byte character being a lead byte and a trail byte.
// The host keeps its names in UTF-8; these translate at the DOS's file
// services and at the command line the program receives.

// Bytes of the character at name[i]: 2 for a lead byte with its trail byte, else 1.
std::size_t dosCharacterLength(std::string_view name, std::size_t i);

// Single-byte ASCII letters folded to upper case; trail bytes never change.
std::string dosFolded(std::string_view name);

// Where the last '\' or '/' that is a character of its own stands, or npos:
// the 5Ch trail byte of a character such as 表 (95h 5Ch) separates nothing.
std::size_t dosLastSeparator(std::string_view path);
// The path with its separator characters as '/', for the host.
std::string dosSlashes(std::string_view path);

// The CP932 form of a UTF-8 name, or nothing when a character has none. A
// character that CP932 would turn into ASCII (¥ into 5Ch, ‾ into 7Eh) has
// none: ASCII stays ASCII and nothing else becomes it.
std::optional<std::string> utf8ToDos(std::string_view utf8);
// The UTF-8 form of a CP932 name, or nothing when a byte is no character.
std::optional<std::string> dosToUtf8(std::string_view dos);
// A CP932 name as a person reads it: UTF-8, U+FFFD for each byte that is no
// character, control characters as they are.
std::string dosToDisplay(std::string_view dos);

// One entry of a host directory with the name the DOS gives it.
struct DosEntry {
    std::string host;
    std::string dos;
    bool alias = false;  // a ~N short name: the host name has no CP932 form of its own
};

// The DOS names of a directory's entries ("." and ".." left out), in the
// order given. A name that is no UTF-8 is its own DOS name, bytes as they
// are; a UTF-8 name is its CP932 form; one without that form, or whose form
// another entry has already, gets a short name in the Windows style: its
// first convertible characters, "~N", its extension, N the first number
// that clashes with no other DOS name of the directory.
std::vector<DosEntry> dosDirectory(const std::vector<std::string>& hostNames);

// A command-line argument as the DOS program receives it: a UTF-8 argument
// with a CP932 form in that form; one naming an existing host path without
// that form in its DOS path (short names where needed). Nothing when it
// stays as it is: ASCII, bytes that are no UTF-8, any other name.
std::optional<std::string> dosArgument(std::string_view hostArgument);

}  // namespace pc98
