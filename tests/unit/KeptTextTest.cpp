// A kept record text comes back as it was given, whether it is still held as
// given or already compressed, and a large one is held compressed.
#include "records/KeptText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace kelvarin {
namespace {

// Whether the kept text is compressed within a minute.
bool CompressedSoon(const CKeptText& kept) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!kept.Compressed()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Repeated(const std::string& part, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += part;
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string text(size, '\0');
    for (char& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

TEST(KeptTextTest, GivesBackTheTextBeforeAndAfterItIsCompressed) {
    const std::size_t large = CKeptText::kCompressFrom;
    struct Case {
        const char* what;
        std::string text;
        bool compressed;
        std::size_t mostHeld;  // bytes, once settled
    };
    const Case cases[] = {
        {"empty", "", false, 0},
        {"small", "{\"fields\":{}}", false, 13},
        {"just below the size compressed", Repeated("a", large - 1), false, large - 1},
        {"a long comment",
         Repeated("Knee pain after long hauls; M\u00fcller-\u00d8stergaard.\\n", 3 * large), true,
         3 * large / 20},
        {"bytes that do not compress", RandomBytes(large + 12345), true, large + large / 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKeptText kept;
        kept.Keep(c.text);
        EXPECT_EQ(kept.Empty(), c.text.empty());
        EXPECT_TRUE(kept.Text() == c.text);
        if (c.compressed) {
            ASSERT_TRUE(CompressedSoon(kept));
        }
        EXPECT_EQ(kept.Compressed(), c.compressed);
        EXPECT_LE(kept.HeldBytes(), c.mostHeld);
        EXPECT_TRUE(kept.Text() == c.text);
        EXPECT_EQ(kept.With([](const std::string& text) { return text.size(); }), c.text.size());
    }
}

TEST(KeptTextTest, ATextKeptInPlaceOfOneBeingCompressedIsTheOneGivenBack) {
    const std::string first = Repeated("first ", 4 * CKeptText::kCompressFrom);
    const std::string second = Repeated("second ", 2 * CKeptText::kCompressFrom);
    CKeptText kept;
    kept.Keep(first);
    kept.Keep(second);  // the first one's worker is stopped
    ASSERT_TRUE(CompressedSoon(kept));
    EXPECT_TRUE(kept.Text() == second);
    kept.Clear();
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(kept.Text(), "");
    // Gone while its worker compresses: the worker stops, nothing is left behind.
    auto gone = std::make_unique<CKeptText>();
    gone->Keep(first);
    gone.reset();
}

}  // namespace
}  // namespace kelvarin
