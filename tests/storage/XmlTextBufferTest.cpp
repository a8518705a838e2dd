// A document that is given a view of its own text assigns it to its own
// buffer: the bytes must still be there when they are moved into place,
// however much smaller than the buffer the view is and wherever it lies.
#include "client/storage/XmlTextBuffer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Pattern(std::size_t length)
{
    std::string text(length, '\0');
    for (std::size_t k = 0; k < length; ++k)
        text[k] = static_cast<char>('a' + k % 26 + k / 26 % 3);
    return text;
}

TEST(XmlTextBuffer, AssignsAViewOfItsOwnText)
{
    constexpr std::size_t kLength = 1 << 20;
    struct Case
    {
        const char* name;
        std::size_t gapAt; // where the gap is when the view is taken
        std::size_t from;
        std::size_t to;
    };
    const Case cases[] = {
        {"small view in the middle", 0, 1000, 1100},
        {"small view at the end", 0, kLength - 50, kLength},
        {"small view behind a moved gap", 300, 1000, 1100},
        {"small view in front of a moved gap", 5000, 1000, 1100},
        {"all but the first bytes", 0, 5, kLength},
        {"the whole text", 0, 0, kLength},
        {"an empty view", 0, 500, 500},
    };
    const std::string text = Pattern(kLength);
    for (const Case& c : cases) {
        XmlTextBuffer buffer;
        buffer.Assign(text);
        if (c.gapAt != 0)
            buffer.MoveGap(c.gapAt);
        std::string scratch;
        std::string_view view = buffer.View(c.from, c.to, scratch);
        ASSERT_TRUE(view.empty() || buffer.Holds(view.data())) << c.name;
        buffer.Assign(view);
        EXPECT_EQ(buffer.Length(), c.to - c.from) << c.name;
        EXPECT_EQ(buffer.Copy(), text.substr(c.from, c.to - c.from)) << c.name;
    }
}

} // namespace
