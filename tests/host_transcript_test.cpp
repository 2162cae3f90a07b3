// The transcript on the host's standard output: Shift-JIS to UTF-8 (or kept),
// line ends, control characters, pairs split across writes, and the way from
// the guest's console to the frontend.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

#include "host/session.h"
#include "machine/cp932.h"
#include "host/screen/transcript.h"
#include "machine/machine.h"

namespace {

using host::Encoding;

// Each piece is one write; the result is everything the sink got after finish().
std::string transcribe(Encoding encoding, const std::vector<std::string>& pieces) {
    std::string out;
    host::Transcript transcript(encoding, [&](std::string_view text) { out += text; });
    for (const std::string& piece : pieces)
        transcript.write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    transcript.finish();
    return out;
}

TEST(Transcript, ShiftJisBecomesUtf8) {
    struct Case {
        std::vector<std::string> in;
        std::string out;
    };
    const Case cases[] = {
        {{"A:\\PICS\\CAT.BMP ~"}, "A:\\PICS\\CAT.BMP ~"},                          // 5Ch is the backslash
        {{"\x82\xa0\x8a\xbf\x8e\x9a"}, "\u3042\u6f22\u5b57"},                        // full-width
        {{"\xb1\xdd\xdf"}, "\uff71\uff9d\uff9f"},                                    // half-width katakana
        {{"\x82", "\xa0", "\x82"}, "\u3042\ufffd"},                                  // split pair; a lead byte at the end
        {{"x\x82\xa0\x82", "\xa2y"}, "x\u3042\u3044y"},
        {{"\x80\xa0\xfd\xff"}, "\ufffd\ufffd\ufffd\ufffd"},                          // bytes that are no character
        {{"\x82\n\x82 "}, "\ufffd\n\ufffd "},                                        // a lead byte without its trail
        {{"\x81\x5f"}, "\uff3c"},                                                    // CP932's full-width backslash
    };
    for (const Case& c : cases) EXPECT_EQ(transcribe(Encoding::Utf8, c.in), c.out) << c.in[0];
}

// The built-in tables against glibc's own CP932, over every one- and
// two-byte sequence and every character, both ways: what the host prints and
// the names the DOS gives are what iconv would make of them.
TEST(Cp932, AgreesWithGlibcEverywhere) {
    iconv_t toUtf32 = iconv_open("UTF-32LE", "CP932");
    iconv_t fromUtf32 = iconv_open("CP932", "UTF-32LE");
    ASSERT_NE(toUtf32, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromUtf32, reinterpret_cast<iconv_t>(-1));
    auto glibcDecode = [&](const unsigned char* in, std::size_t length) -> char32_t {
        char* from = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
        unsigned char out[8];
        char* to = reinterpret_cast<char*>(out);
        std::size_t inLeft = length, outLeft = sizeof out;
        iconv(toUtf32, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toUtf32, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 4) return 0;
        return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    };
    auto glibcEncode = [&](char32_t c) -> std::string {
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        char* from = reinterpret_cast<char*>(in);
        char out[8];
        char* to = out;
        std::size_t inLeft = 4, outLeft = sizeof out;
        iconv(fromUtf32, nullptr, nullptr, nullptr, nullptr);
        if (iconv(fromUtf32, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return {};
        return std::string(out, sizeof out - outLeft);
    };
    int differences = 0;
    auto check = [&](const unsigned char* in, std::size_t length) {
        char32_t ours = 0;
        if (pc98::cp932::decode(in, length, ours) != static_cast<int>(length)) ours = 0;
        char32_t theirs = glibcDecode(in, length);
        if (ours != theirs && ++differences <= 10)
            ADD_FAILURE() << std::hex << "bytes " << +in[0] << " " << (length > 1 ? +in[1] : 0u) << " (" << length
                          << "): ours U+" << +ours << ", glibc's U+" << +theirs;
        if (!theirs) return;
        unsigned char encoded[2];
        int n = pc98::cp932::encode(theirs, encoded);
        std::string mine = n > 0 ? std::string(reinterpret_cast<char*>(encoded), n) : std::string();
        if (mine != glibcEncode(theirs) && ++differences <= 10) ADD_FAILURE() << std::hex << "U+" << +theirs << " encodes otherwise";
    };
    for (unsigned b = 0; b < 0x100; ++b) {
        unsigned char one[1] = {static_cast<unsigned char>(b)};
        if (!pc98::isDosLeadByte(one[0])) check(one, 1);
        for (unsigned t = 0; pc98::isDosLeadByte(one[0]) && t < 0x100; ++t) {
            unsigned char two[2] = {one[0], static_cast<unsigned char>(t)};
            check(two, 2);
        }
    }
    // Every character the other way too: glibc encodes some that no byte
    // sequence decodes to (the yen sign into 5Ch).
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        unsigned char encoded[2];
        int n = pc98::cp932::encode(c, encoded);
        std::string mine = n > 0 ? std::string(reinterpret_cast<char*>(encoded), n) : std::string();
        if (mine != glibcEncode(c) && ++differences <= 10) ADD_FAILURE() << std::hex << "U+" << +c << " encodes otherwise";
    }
    EXPECT_EQ(differences, 0);
    iconv_close(toUtf32);
    iconv_close(fromUtf32);
}

// The UTF-8 decoder over a string at a position: the length, or 0 with the
// character left as it was where none starts.
TEST(Cp932, Utf8DecodesAtAPosition) {
    const std::string text = "a\xE6\x83\x85\xC0\x80\xE3\x81";  // a, 情, an overlong NUL, a cut-off character
    struct Case {
        std::size_t at, length;
        char32_t c;
    };
    const Case cases[] = {{0, 1, U'a'}, {1, 3, U'\u60C5'}, {2, 0, U'?'}, {4, 0, U'?'}, {6, 0, U'?'}, {8, 0, U'?'}};
    for (const Case& c : cases) {
        char32_t got = U'?';
        EXPECT_EQ(pc98::cp932::decodeUtf8(text, c.at, got), c.length) << c.at;
        EXPECT_EQ(got, c.c) << c.at;
    }
}

TEST(Transcript, LineEndsAndControlCharacters) {
    struct Case {
        std::vector<std::string> in;
        std::string out;
    };
    const Case cases[] = {
        {{"one\r\ntwo\r\n"}, "one\ntwo\n"},
        {{"one\r", "\ntwo\r", "", "\n"}, "one\ntwo\n"},      // CR LF split across writes
        {{"50%\rdone\n"}, "50%\rdone\n"},                    // a lone CR goes back to the line start
        {{"a\r\r\nb"}, "a\r\nb"},
        {{"end\r"}, "end"},                                  // nothing to come back to
        {{"\ta\tb\n"}, "\ta\tb\n"},
        {{std::string("\x1b[2J\x07\x08\x00\x1a\x7f", 9)}, "^[[2J^G^H^@^Z^?"},
    };
    for (const Case& c : cases) EXPECT_EQ(transcribe(Encoding::Utf8, c.in), c.out) << c.in[0];
}

// Characters keep their bytes; a byte that is none becomes '?', so that no
// lone 80h-9Fh byte (9Dh is an 8-bit OSC, 9Ch its end) reaches a terminal.
TEST(Transcript, ShiftJisModeKeepsTheCharactersButNotTheControls) {
    const std::string bytes = "\x82\xa0\xb1\x80\\ A\r\n";
    EXPECT_EQ(transcribe(Encoding::ShiftJis, {bytes}), "\x82\xa0\xb1?\\ A\n");
    EXPECT_EQ(transcribe(Encoding::ShiftJis, {"\x82", "\xa0\x1b", "\x82"}), "\x82\xa0^[?");
    EXPECT_EQ(transcribe(Encoding::ShiftJis, {"\x9d" "0;pwned\x9c"}), "?0;pwned?");
    EXPECT_EQ(transcribe(Encoding::ShiftJis, {"\xa0\xfd\xff"}), "???");
    EXPECT_EQ(transcribe(Encoding::ShiftJis, {"\x9d\x9c"}), "\x9d\x9c");  // a pair: one kanji
}

TEST(Transcript, NothingIsHeldBackThatIsComplete) {
    std::string out;
    host::Transcript transcript(Encoding::Utf8, [&](std::string_view text) { out += text; });
    const std::uint8_t piece[] = {'o', 'k', 0x82, 0xa0, 0x82};
    transcript.write(piece, sizeof piece);
    EXPECT_EQ(out, "ok\u3042");  // the lone lead byte waits for its trail
}

// Console output of the guest reaches the frontend through the session.
class RecordingFrontend final : public host::Frontend {
public:
    int run(const std::function<int()>& guest) override { return guest(); }
    bool wantsFrames() const override { return false; }
    void present(const host::Frame&, host::FrameMoment) override {}
    int readKey() override { return -1; }
    void transcript(std::string_view text) override { text_ += text; }
    void flushTranscript() override { ++flushes_; }
    std::string text_;
    int flushes_ = 0;
};

TEST(Transcript, TheGuestsConsoleReachesTheFrontendWithoutEscapes) {
    pc98::machine().settings = {};
    pc98::machine().reset();
    RecordingFrontend frontend;
    host::Session session(pc98::machine(), frontend, {});
    int code = session.run([] {
        const std::string out = "\x1b[2J\x1b[>5h\x83t\x83@\x83" "C\x83\x8b C:\\\r\n";
        pc98::machine().writeConsole(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frontend.text_, "\u30d5\u30a1\u30a4\u30eb C:\\\n");
    EXPECT_GE(frontend.flushes_, 1);
    pc98::machine().reset();
}

}  // namespace
