#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Text/UnicodeText.h"
#include "support/ViewModelFakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quiller::testing {
namespace {

TEST(BoundedTextTest, FirstLineIsCutAtWholeCharacters) {
    const std::string ellipsis = "\u2026";
    // "ş" is two bytes, "é" as e + combining acute one character of three.
    const std::string turkish = "Sunucu çıktısı ş";
    const std::string combining = "e\u0301";
    const struct {
        const char* name;
        std::string text;
        std::size_t characters;
        std::string expected;
    } cases[] = {
        {"short", "Invalid SSE URL.", 300, "Invalid SSE URL."},
        {"first line only", "first\nsecond", 300, "first"},
        {"CR LF", "first\r\nsecond", 300, "first"},
        {"leading breaks skipped", "\n\nfirst\nsecond", 300, "first"},
        {"exactly the bound", "abcde", 5, "abcde"},
        {"one past the bound", "abcdef", 5, "abcde" + ellipsis},
        {"break right after the bound", "abcde\nf", 5, "abcde"},
        {"multi-byte letters", turkish + turkish, 16, turkish + ellipsis},
        {"combining mark kept with its letter", "ab" + combining + "cd", 3,
         "ab" + combining + ellipsis},
        {"empty", "", 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundedText::firstLine(c.text, c.characters), c.expected);
    }
}

TEST(BoundedTextTest, TailAndHeadNeverSplitACodePoint) {
    // "ğ" is C4 9F: a cut inside it moves past it (the tail) or before it
    // (the head).
    const std::string text = "ab\xC4\x9F"
                             "cd";
    const boundedText::Tail inside = boundedText::lastBytes(text, 3);
    EXPECT_EQ(inside.kept, "cd");
    EXPECT_EQ(inside.leftOut, 4u);
    const boundedText::Tail whole = boundedText::lastBytes(text, 4);
    EXPECT_EQ(whole.kept, "\xC4\x9F"
                          "cd");
    EXPECT_EQ(whole.leftOut, 2u);
    EXPECT_EQ(boundedText::lastBytes(text, 100).leftOut, 0u);

    EXPECT_EQ(boundedText::firstBytes(text, 3), "ab");
    EXPECT_EQ(boundedText::firstBytes(text, 4), "ab\xC4\x9F");
    EXPECT_EQ(boundedText::firstBytes(text, 100), text);
}

class BoundedToastTest : public ViewModelTest {};

// A toast is masked before it is cut: a secret that reaches past the cut is
// masked whole, never shown in part.
TEST_F(BoundedToastTest, AToastIsMaskedThenCutToOneSentence) {
    const std::string secret = "s3cr3t-token-value-0123456789";
    workspaceStore->payload.environments = {
        makeEnvironment("Dev", {KeyValueRow{.key = "token", .value = secret, .isSecret = true}})};
    makeViewModel();

    const std::string ellipsis = "\u2026";
    const std::string before(boundedText::toastCharacters - 5, 'a');
    const struct {
        const char* name;
        std::string message;
        std::string toast;
    } cases[] = {
        {"secret across the cut", before + secret + std::string(1 << 20, 'b'),
         before + "***RE" + ellipsis},
        {"secret on a later line", "Request failed.\n" + secret, "Request failed."},
        {"secret in a short message", "token " + secret + " refused",
         "token ***REDACTED*** refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm().showToast(c.message, ToastKind::error);
        ASSERT_TRUE(vm().toastMessage());
        EXPECT_EQ(*vm().toastMessage(), c.toast);
        EXPECT_EQ(vm().toastMessage()->find(secret.substr(0, 5)), std::string::npos);
    }
}

} // namespace
} // namespace quiller::testing
