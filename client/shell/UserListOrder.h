#pragma once

#include <string>
#include <vector>

// The login page's user box sorts as the system's sorted list boxes do: by
// the CP936 bytes (which put GB2312 characters in pinyin order), letters
// without regard to case; equal names keep their order.
std::vector<std::string> SortedUserNames(std::vector<std::string> users);
