// Every input kept in tests/fuzz_regressions/ (each named after what it once
// broke) runs through the whole viewer in every layout, at 400 and 480
// lines, with the panel, with a full far heap and with one chunk, and must
// end as the fuzz target demands: exit code 0, no store past video memory
// but for tiles at 480 lines, no open file, an empty far heap, the display
// restored, a well-formed trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "robust_harness.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs() {
    std::vector<fs::path> inputs;
    const fs::path folder = fs::path(PIXVU_SOURCE_DIR) / "tests" / "fuzz_regressions";
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class RobustRegressionsTest : public ::testing::Test {
protected:
    void TearDown() override { robust::powerDown(); }
    fixture::ScratchDir dir;
};

TEST_F(RobustRegressionsTest, EveryKeptInputEndsCleanlyInEveryLayout) {
    const std::vector<fs::path> inputs = regressionInputs();
    ASSERT_FALSE(inputs.empty());
    struct Layout {
        const char* name;
        std::vector<std::string> switches;
        bool tile;
    };
    const Layout layouts[] = {{"top-left", {}, false}, {"/C", {"/C"}, false}, {"/T", {"/T"}, true}};
    const std::size_t budgets[] = {pc98::FarHeap::kDefaultBudget,
                                   robust::ONE_CHUNK_BYTES + robust::STREAM_BUFFER_BYTES};

    for (const fs::path& input : inputs) {
        fs::copy_file(input, "F.BMP", fs::copy_options::overwrite_existing);
        for (const Layout& layout : layouts) {
            for (bool lines480 : {false, true}) {
                for (std::size_t budget : budgets) {
                    SCOPED_TRACE(input.filename().string() + ", " + layout.name + (lines480 ? ", /V" : "") +
                                 ", far heap " + std::to_string(budget));
                    std::vector<std::string> args = layout.switches;
                    if (lines480) args.push_back("/V");
                    args.insert(args.end(), {"/I", "/K", "F.BMP"});
                    robust::powerOn(budget);
                    const int code = robust::runViewer(args);
                    robust::Expected expected;
                    expected.tileAt480 = layout.tile && lines480;
                    const std::vector<std::string> bad = robust::checkRun(code, expected);
                    EXPECT_TRUE(bad.empty()) << robust::joined(bad);
                }
            }
        }
    }
}

}  // namespace
