#pragma once
// Text from outside (file names, arguments, the guest's console) made fit to
// reach a person's terminal: nothing in it can start an escape sequence,
// turn the line around or break it.
#include <cstddef>
#include <string>
#include <string_view>

#include "host/base/options.h"

namespace host {

// UTF-8 text as one line: valid characters kept; C0 and C1 controls, DEL and
// the bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) become '?'; bytes that are no UTF-8 become U+FFFD.
std::string sanitiseUtf8(std::string_view text);

// Shift-JIS (CP932) text as one line, kept as Shift-JIS: controls (00h-1Fh,
// 7Fh) and bytes that are no character (a lone lead byte, 80h, A0h, FDh-FFh)
// become '?'. CP932 has no bidirectional controls.
std::string sanitiseShiftJis(std::string_view text);

// One of the two, by the encoding the person reads.
std::string sanitise(std::string_view text, Encoding encoding);

// One CP932 character (one byte, or a lead and a trail byte) appended in
// `encoding`: converted to UTF-8, or kept as Shift-JIS; a sequence that is
// no character, or a control, becomes U+FFFD (UTF-8) or '?' (Shift-JIS).
void appendCp932Character(std::string& out, const unsigned char* bytes, std::size_t count, Encoding encoding);

}  // namespace host
