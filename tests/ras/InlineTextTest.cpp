#include "platform/ras/InlineText.h"

#include <gtest/gtest.h>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using Text = ras::InlineText<31>;

// Lengths around every step of the copy and the comparison, in place and
// beyond it.
const std::vector<std::size_t> kLengths = {0,  1,  2,  3,  4,  5,  7,  8,  9,   15, 16,
                                           17, 24, 30, 31, 32, 33, 47, 64, 100, 300};

std::string Sample(std::size_t length, char seed = 'a')
{
    std::string s;
    for (std::size_t i = 0; i < length; ++i)
        s.push_back(static_cast<char>(seed + i % 23));
    return s;
}

void ExpectHolds(const Text& text, const std::string& want, const std::string& what)
{
    EXPECT_EQ(text.size(), want.size()) << what;
    EXPECT_EQ(text.empty(), want.empty()) << what;
    EXPECT_EQ(std::string(text.view()), want) << what;
    EXPECT_EQ(text.str(), want) << what;
    EXPECT_EQ(text.c_str()[want.size()], '\0') << what;
    EXPECT_EQ(text.data(), text.c_str()) << what;
}

TEST(InlineText, HoldsEveryLengthMadeCopiedAndMoved)
{
    for (const std::size_t length : kLengths) {
        const std::string want = Sample(length);
        const std::string what = "length " + std::to_string(length);
        const Text made(want);
        ExpectHolds(made, want, what);
        ExpectHolds(Text(std::string_view(want)), want, what + " from a view");
        ExpectHolds(Text(want.c_str()), want, what + " from a C text");
        Text copy(made);
        ExpectHolds(copy, want, what + " copied");
        ExpectHolds(made, want, what + " after its copy");
        Text moved(std::move(copy));
        ExpectHolds(moved, want, what + " moved");
        ExpectHolds(copy, "", what + " moved from"); // NOLINT: left empty on purpose
        Text assigned("x");
        assigned = moved;
        ExpectHolds(assigned, want, what + " copy-assigned");
        Text moveAssigned(Sample(200, 'k'));
        moveAssigned = std::move(assigned);
        ExpectHolds(moveAssigned, want, what + " move-assigned over a long text");
        ExpectHolds(assigned, "", what + " move-assigned from"); // NOLINT
    }
}

// Every length after every other on the same object: growing into a heap
// block, shrinking within it, and back.
TEST(InlineText, AssignsAnyLengthAfterAnyOther)
{
    for (const std::size_t first : kLengths) {
        for (const std::size_t second : kLengths) {
            Text text(Sample(first, 'A'));
            const std::string want = Sample(second, 'a');
            text = want;
            ExpectHolds(text, want, std::to_string(first) + " then " + std::to_string(second));
            text = Sample(first, 'A');
            ExpectHolds(text, Sample(first, 'A'),
                        std::to_string(first) + " then " + std::to_string(second) + " and back");
        }
    }
}

// A part of the text itself, at every offset and length: the bytes may
// overlap where they go.
TEST(InlineText, AssignsAPartOfItself)
{
    for (const std::size_t length :
         {std::size_t{5}, std::size_t{20}, std::size_t{31}, std::size_t{40}, std::size_t{100}}) {
        const std::string whole = Sample(length);
        for (std::size_t at = 0; at <= length; ++at) {
            for (std::size_t size = 0; at + size <= length; ++size) {
                Text text(whole);
                text.assign(text.view().substr(at, size));
                ExpectHolds(text, whole.substr(at, size),
                            std::to_string(length) + ": " + std::to_string(at) + "+" +
                                std::to_string(size));
            }
        }
        Text self(whole);
        const Text& alias = self;
        self = alias;
        ExpectHolds(self, whole, std::to_string(length) + " assigned to itself");
    }
}

// Equal only to the same bytes: a difference at any position, a length one
// shorter or longer, against every kind of other text.
TEST(InlineText, ComparesByEveryByte)
{
    for (const std::size_t length : kLengths) {
        const std::string same = Sample(length);
        const Text text(same);
        EXPECT_TRUE(text == same) << length;
        EXPECT_TRUE(text == std::string_view(same)) << length;
        EXPECT_TRUE(text == same.c_str()) << length;
        EXPECT_TRUE(text == Text(same)) << length;
        EXPECT_TRUE(same == text) << length;
        EXPECT_FALSE(text != same) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = same;
            other[at] = static_cast<char>(other[at] ^ 0x40);
            EXPECT_FALSE(text == other) << length << " differs at " << at;
            EXPECT_TRUE(text != Text(other)) << length << " differs at " << at;
        }
        EXPECT_FALSE(text == same + "x") << length;
        if (length > 0) {
            EXPECT_FALSE(text == same.substr(0, length - 1)) << length;
        }
    }
    // Bytes beyond the text never count, nor does a NUL within it.
    Text shorter(Sample(40));
    shorter = "abc";
    EXPECT_TRUE(shorter == "abc");
    EXPECT_TRUE(Text(std::string("a\0b", 3)) == std::string("a\0b", 3));
    EXPECT_FALSE(Text(std::string("a\0b", 3)) == std::string("a\0c", 3));
}

TEST(InlineText, PrintsItsText)
{
    std::ostringstream out;
    out << Text("WAN Miniport (PPPOE)") << '|' << Text(Sample(50));
    EXPECT_EQ(out.str(), "WAN Miniport (PPPOE)|" + Sample(50));
}

} // namespace
