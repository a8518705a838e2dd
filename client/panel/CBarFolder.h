#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One shortcut of the bar. Texts are CP936.
struct CBarItem
{
    // Byte bounds of the fields a label or parameters field can hold; the
    // target and the working directory are kept whole, because a cut path
    // would open something else or nothing.
    static constexpr std::size_t kMaxLabel = 99;
    static constexpr std::size_t kMaxParameters = 101;

    int image = 0; // index into both image lists
    int data = 0;
    std::string label;
    int reserved = 0;
    std::string target;     // a path or a web address
    std::string workingDir; // equals the target for items this system makes
    std::string parameters; // empty for items this system makes

    // An item as this system makes it: working directory = target, no
    // parameters; the label cut to kMaxLabel bytes without splitting a
    // character.
    static CBarItem Make(int image, std::string_view label, std::string target);

    // The bounds of the fields applied to a label typed or read back.
    static std::string BoundLabel(std::string_view label);
};

// A folder (group) of the bar: its button label and its items in order.
struct CBarFolder
{
    std::string label;
    std::vector<CBarItem> items;
};
