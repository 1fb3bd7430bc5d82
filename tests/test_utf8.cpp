// SPDX-License-Identifier: GPL-3.0-or-later
// The player's name arrives as UTF-8: Backspace takes away a whole character,
// and the name shown is cut without splitting one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "game/Utf8.h"

namespace
{

// Table-driven checks of Utf8PopLastCharacter, which shortens a string in place, and Utf8Prefix,
// which returns the part that fits a byte limit. Each row is a struct that GoogleTest hands to a
// TEST_P body through GetParam(), and a PrintTo overload prints its label. The tables mix
// well-formed text with broken sequences, so both have a fixed result.
struct PopCase
{
    const char* what;
    std::string before;
    std::string after;
};

// Test names show what a case is about, never the bytes.
void PrintTo(const PopCase& c, std::ostream* out)
{
    *out << c.what;
}

class Utf8Pop : public ::testing::TestWithParam<PopCase>
{
};

TEST_P(Utf8Pop, RemovesTheLastCharacter)
{
    std::string text = GetParam().before;
    Utf8PopLastCharacter(text);
    EXPECT_EQ(GetParam().after, text) << GetParam().what;
}

// A lead byte counts only with exactly the tails it announces: in C3 A4 A4 the second A4 is a
// stray, so it alone goes and the letter C3 A4 stays.
INSTANTIATE_TEST_SUITE_P(
    Names, Utf8Pop,
    ::testing::Values(
        PopCase{"empty stays empty", "", ""},
        PopCase{"one ASCII letter", "a", ""},
        PopCase{"ASCII", "Anna", "Ann"},
        PopCase{"two-byte letter alone", "\xC3\xA4", ""},
        PopCase{"two-byte letter at the end", "Zo\xC3\xAB", "Zo"},
        PopCase{"three-byte sign", "10\xE2\x82\xAC", "10"},
        PopCase{"four-byte sign", "Max\xF0\x9F\x90\xB4", "Max"},
        PopCase{"ASCII after a two-byte letter", "J\xC3\xBCrgen", "J\xC3\xBCrge"},
        PopCase{"two two-byte letters", "\xC3\xB6\xC3\xBC", "\xC3\xB6"},
        // Broken sequences lose one byte at a time.
        PopCase{"lone continuation byte", "ab\x80", "ab"},
        PopCase{"continuation bytes only", "\x80\x80", "\x80"},
        PopCase{"cut three-byte sequence", "a\xE2\x82", "a\xE2"},
        PopCase{"lead byte without its tail", "a\xC3", "a"},
        PopCase{"five continuation bytes", "a\x80\x80\x80\x80\x80", "a\x80\x80\x80\x80"},
        PopCase{"two-byte lead followed by two tails", "a\xC3\xA4\xA4", "a\xC3\xA4"}));

// The four bytes shrink to 3, 1 and 0, and a further call on the empty string must leave it empty.
TEST(Utf8PopTwice, TakesOneCharacterPerCall)
{
    std::string name = "B\xC3\xA4r";
    Utf8PopLastCharacter(name);
    EXPECT_EQ("B\xC3\xA4", name);
    Utf8PopLastCharacter(name);
    EXPECT_EQ("B", name);
    Utf8PopLastCharacter(name);
    EXPECT_EQ("", name);
    Utf8PopLastCharacter(name);
    EXPECT_EQ("", name);
}

struct PrefixCase
{
    const char* what;
    std::string text;
    // Counted in bytes, not characters: with limit 3, "ab" plus a two-byte letter gives just the 2
    // bytes "ab".
    std::size_t maxBytes;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrefixCase.
void PrintTo(const PrefixCase& c, std::ostream* out)
{
    *out << c.what;
}

class Utf8Cut : public ::testing::TestWithParam<PrefixCase>
{
};

TEST_P(Utf8Cut, KeepsWholeCharacters)
{
    EXPECT_EQ(GetParam().expected, Utf8Prefix(GetParam().text, GetParam().maxBytes))
        << GetParam().what;
}

// The "b" after a hex escape is a separate literal because \xA4b would be read as one escape. In
// the last row no lead byte precedes the 80 bytes, so the cut stays at 4 instead of backing up to
// "ab".
INSTANTIATE_TEST_SUITE_P(
    Names, Utf8Cut,
    ::testing::Values(
        PrefixCase{"short text unchanged", "Anna", 19, "Anna"},
        PrefixCase{"exactly the limit", "abcd", 4, "abcd"},
        PrefixCase{"ASCII cut", "abcdef", 4, "abcd"},
        PrefixCase{"empty", "", 3, ""},
        PrefixCase{"limit 0", "abc", 0, ""},
        PrefixCase{"cut right after a two-byte letter", "a\xC3\xA4" "b", 3, "a\xC3\xA4"},
        PrefixCase{"cut inside a two-byte letter", "ab\xC3\xA4", 3, "ab"},
        PrefixCase{"cut inside a three-byte sign", "a\xE2\x82\xAC", 3, "a"},
        PrefixCase{"cut after two bytes of a four-byte sign", "a\xF0\x9F\x90\xB4", 3, "a"},
        PrefixCase{"cut after three bytes of a four-byte sign", "a\xF0\x9F\x90\xB4", 4, "a"},
        PrefixCase{"four-byte sign kept whole", "a\xF0\x9F\x90\xB4" "b", 5, "a\xF0\x9F\x90\xB4"},
        PrefixCase{"name of 18 bytes and a two-byte letter at 19",
                   "abcdefghijklmnopqr\xC3\xA4", 19, "abcdefghijklmnopqr"},
        PrefixCase{"broken bytes are cut like ASCII", "ab\x80\x80\x80\x80\x80", 4, "ab\x80\x80"}));

} // namespace
