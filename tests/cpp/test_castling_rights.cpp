// The castling rights record against the text it stands for: whatever the text, and whatever letters are
// taken out of it, the record reads back, answers and walks exactly as the plain string would.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "castling_rights.hpp"
#include "types.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

// The letters a castling walk for `color` sees in the plain text, case filtering left to the caller.
std::u32string walked(const CastlingRights& rights, int color) {
    std::u32string letters;
    rights.for_each_candidate(color, [&](char32_t letter) { letters += letter; });
    return letters;
}

// Of a walk, what castling can use: the colour's ASCII letters, and every non-ASCII letter, which castling
// sorts out by its Unicode case. A walk may also show letters of the other colour; castling skips them.
std::u32string mover_ascii_and_beyond(const std::u32string& letters, int color) {
    std::u32string kept;
    for (const char32_t letter : letters) {
        const bool upper = letter >= U'A' && letter <= U'Z', lower = letter >= U'a' && letter <= U'z';
        if (letter >= 0x80 || (color == WHITE ? upper : lower)) kept += letter;
    }
    return kept;
}

void expect_reads_as(const CastlingRights& rights, const std::string& text) {
    EXPECT_TRUE(rights);
    EXPECT_EQ(rights.text(), std::optional<std::string>(text));
    EXPECT_EQ(rights, std::optional<std::string>(text));
    EXPECT_EQ(rights.size(), text.size());
    for (const char letter : std::string("KQkqXa"))
        EXPECT_EQ(rights.contains(letter), text.find(letter) != std::string::npos) << text << " " << letter;
    for (const int color : {WHITE, BLACK})
        EXPECT_EQ(mover_ascii_and_beyond(walked(rights, color), color),
                  mover_ascii_and_beyond(code_points(text), color))
            << text;
}

class CastlingRightsText : public testing::TestWithParam<const char*> {};

TEST_P(CastlingRightsText, ReadsBackAnswersAndWalksAsTheText) {
    const std::string text = GetParam();
    const CastlingRights rights(text);
    expect_reads_as(rights, text);
    // The copy is what is tested here: a record must read back the same after it is copied.
    const CastlingRights copy = rights;  // NOLINT(performance-unnecessary-copy-initialization)
    expect_reads_as(copy, text);
    EXPECT_EQ(copy, rights);
}

// Every order of taking letters out, as the moves of a game would, one letter at a time.
TEST_P(CastlingRightsText, ErasingLettersMatchesErasingFromTheText) {
    for (const std::string order : {"KQkq", "qkQK", "kK", "XQ", "qqK"}) {
        std::string text = GetParam();
        CastlingRights rights(text);
        for (const char letter : order) {
            std::erase(text, letter);
            rights.erase(letter);
            expect_reads_as(rights, text);
            EXPECT_EQ(rights, CastlingRights(text)) << "the record of " << text << " depends on its history";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CastlingRightsText,
                         testing::Values("KQkq", "KQ", "kq", "Kq", "Q", "", "QK", "KK", "qQkK", "KQkqKQkq",
                                         "X", "KXq", "-", "kqKQ", "K\xc3\x89q", "\xc3\xbf", "KQkq ",
                                         "KQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkqKQkq"));

// Every text of up to four letters drawn from "KQkq" and one other letter: those that keep the order of
// "KQkq" without a repeat are the selections, and every one reads back as itself either way.
TEST(CastlingRights, ShortTextsAreSelectionsExactlyWhenInOrder) {
    const std::string alphabet = "KQkqX";
    std::vector<std::string> texts{""};
    for (std::size_t start = 0; start < texts.size() && texts[start].size() < 4; ++start)
        for (const char letter : alphabet) texts.push_back(texts[start] + letter);
    ASSERT_EQ(texts.size(), 1u + 5 + 25 + 125 + 625);
    for (const std::string& text : texts) {
        bool in_order = true;
        for (std::size_t i = 0; i < text.size(); ++i)
            in_order =
                in_order && text[i] != 'X' && (i == 0 || alphabet.find(text[i - 1]) < alphabet.find(text[i]));
        const CastlingRights rights(text);
        EXPECT_EQ(rights.is_selection(), in_order) << text;
        expect_reads_as(rights, text);
    }
}

TEST(CastlingRights, AbsentIsNotEmpty) {
    const CastlingRights absent, empty("");
    EXPECT_FALSE(absent);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(absent.text(), std::nullopt);
    EXPECT_EQ(absent.size(), 0u);
    EXPECT_FALSE(absent.contains('K'));
    EXPECT_EQ(walked(absent, WHITE), U"");
    EXPECT_TRUE(empty);
    EXPECT_FALSE(absent == empty);
    EXPECT_EQ(CastlingRights(std::optional<std::string>()), absent);
}

TEST(CastlingRights, MovedFromIsAbsentAndAssignedCopiesStandAlone) {
    CastlingRights odd("KQkqKQ"), target("K");
    target = odd;
    odd.erase('K');
    EXPECT_EQ(target, std::optional<std::string>("KQkqKQ"));
    EXPECT_EQ(odd, std::optional<std::string>("QkqQ"));
    CastlingRights moved(std::move(odd));
    EXPECT_EQ(moved, std::optional<std::string>("QkqQ"));
    EXPECT_FALSE(odd);  // NOLINT(bugprone-use-after-move): a record moved from is left absent
    target.reset();
    EXPECT_FALSE(target);
}

}  // namespace
}  // namespace vondrel
