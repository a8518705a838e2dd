#include "client/shell/UserListOrder.h"

#include "platform/codepage/Codepage.h"

#include <algorithm>

namespace {

std::string SortKey(const std::string& gbk)
{
    std::string key = gbk;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (cp936::IsLeadByte(c)) {
            ++i; // a trail byte is no letter
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            key[i] = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

} // namespace

std::vector<std::string> SortedUserNames(std::vector<std::string> users)
{
    std::stable_sort(users.begin(), users.end(), [](const std::string& a, const std::string& b) {
        return SortKey(a) < SortKey(b);
    });
    return users;
}
