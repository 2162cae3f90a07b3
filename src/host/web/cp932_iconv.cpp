// iconv for the page, in place of its C library's (musl), which knows
// Shift-JIS only as JIS X 0208 has it: none of NEC's row 13 or IBM's
// extension, and other code points for seven characters. The host converts
// as CP932 (host/screen/cp932.h), so the page does the same, to and from
// UTF-8 and UTF-32LE, with the host's tables. Stateless; any other pair of
// character sets is refused (EINVAL).
#include <iconv.h>

#include "host/screen/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

enum class Charset { Cp932, Utf8, Utf32le };

struct Converter {
    Charset from;
    Charset to;
};

bool named(const char* name, Charset& charset) {
    auto is = [name](const char* other) { return strcasecmp(name, other) == 0; };
    if (is("CP932") || is("SHIFT_JIS") || is("SJIS")) charset = Charset::Cp932;
    else if (is("UTF-8") || is("UTF8")) charset = Charset::Utf8;
    else if (is("UTF-32LE")) charset = Charset::Utf32le;
    else return false;
    return true;
}

// One character from `in`: its length, 0 when the input ends inside it, -1
// when it is no character.
int decode(Charset charset, const unsigned char* in, std::size_t left, char32_t& c) {
    switch (charset) {
    case Charset::Cp932:
        return host::cp932::decode(in, left, c);
    case Charset::Utf8:
        return host::cp932::decodeUtf8(in, left, c);
    case Charset::Utf32le: {
        if (left < 4) return 0;
        char32_t value = in[0] | in[1] << 8 | in[2] << 16 | static_cast<char32_t>(in[3]) << 24;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
        c = value;
        return 4;
    }
    }
    return -1;
}

// The character into `out`: its length, or -1 when the set has no such character.
int encode(Charset charset, char32_t c, unsigned char* out) {
    switch (charset) {
    case Charset::Cp932:
        return host::cp932::encode(c, out);
    case Charset::Utf8:
        return host::cp932::encodeUtf8(c, out);
    case Charset::Utf32le:
        for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(c >> (8 * i));
        return 4;
    }
    return -1;
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
    Converter converter{};
    if (!to || !from || !named(from, converter.from) || !named(to, converter.to)) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    auto* made = new (std::nothrow) Converter(converter);
    if (!made) {
        errno = ENOMEM;
        return reinterpret_cast<iconv_t>(-1);
    }
    return made;
}

int iconv_close(iconv_t handle) {
    delete static_cast<Converter*>(handle);
    return 0;
}

std::size_t iconv(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    if (!in || !*in || !inLeft) return 0;  // back to the initial state, which is the only one
    const auto& converter = *static_cast<const Converter*>(handle);
    while (*inLeft > 0) {
        char32_t c = 0;
        int read = decode(converter.from, reinterpret_cast<const unsigned char*>(*in), *inLeft, c);
        if (read <= 0) {
            errno = read == 0 ? EINVAL : EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        unsigned char bytes[4];
        int written = encode(converter.to, c, bytes);
        if (written < 0) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        if (!out || !*out || !outLeft || *outLeft < static_cast<std::size_t>(written)) {
            errno = E2BIG;
            return static_cast<std::size_t>(-1);
        }
        std::memcpy(*out, bytes, static_cast<std::size_t>(written));
        *out += written;
        *outLeft -= static_cast<std::size_t>(written);
        *in += read;
        *inLeft -= static_cast<std::size_t>(read);
    }
    return 0;
}

}  // extern "C"
