#include "client/shell/UserListOrder.h"

#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct OrderCase
{
    const char* name;
    std::vector<const char*> given; // UTF-8
    std::vector<const char*> sorted;
};

class UserListOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P(UserListOrder, SortsAsTheSystemsSortedListBoxes)
{
    std::vector<std::string> users;
    for (const char* u : GetParam().given)
        users.push_back(cp936::FromUtf8(u));
    std::vector<std::string> expected;
    for (const char* u : GetParam().sorted)
        expected.push_back(cp936::FromUtf8(u));
    EXPECT_EQ(SortedUserNames(users), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserListOrder,
    testing::Values(
        OrderCase{"Empty", {}, {}},
        OrderCase{"LettersWithoutRegardToCaseThenPinyin",
                  {"zeta", "张三", "Mike", "alpha", "阿明", "bob"},
                  {"alpha", "bob", "Mike", "zeta", "阿明", "张三"}},
        // A trail byte in the letter range is no letter: "丅" (81 42) would
        // tie with "乤" (81 62) if its 'B' were folded.
        OrderCase{"TrailBytesAreNotFolded", {"乤", "丅"}, {"丅", "乤"}},
        OrderCase{"ALetterAfterAChineseCharacterIsFolded", {"乙B", "乙a"}, {"乙a", "乙B"}},
        OrderCase{
            "NamesEqualButForCaseKeepTheirOrder", {"Bob", "bob", "BOB"}, {"Bob", "bob", "BOB"}},
        OrderCase{"DigitsBeforeLetters", {"user2", "User10", "1st"}, {"1st", "User10", "user2"}}),
    [](const testing::TestParamInfo<OrderCase>& c) { return std::string(c.param.name); });

} // namespace
