// The transcript on the host's standard output: Shift-JIS to UTF-8 (or kept),
// line ends, control characters, pairs split across writes, and the way from
// the guest's console to the frontend.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/session.h"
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
