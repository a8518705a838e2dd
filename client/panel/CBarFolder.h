#pragma once

#include "client/panel/BarText.h"

#include <cstddef>
#include <memory>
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

    // A constructor of our own: the one the compiler would make clears the
    // whole item before each field takes its initial value below, which
    // was most of the cost of making a loaded folder's items.
    CBarItem() noexcept {}
    // An item of a load: its label and target are views of the load's
    // bytes, its working directory is the target.
    CBarItem(BarText::ViewKey key, int imageIndex, std::string_view labelText,
             std::string_view targetPath) noexcept
        : image(imageIndex), label(key, labelText), target(key, targetPath),
          workingDir(key, targetPath)
    {
    }

    int image = 0; // index into both image lists
    int data = 0;
    BarText label;
    int reserved = 0;
    BarText target;     // a path or a web address
    BarText workingDir; // equals the target for items this system makes
    BarText parameters; // empty for items this system makes

    // An item as this system makes it: working directory = target, no
    // parameters; the label cut to kMaxLabel bytes without splitting a
    // character.
    static CBarItem Make(int image, std::string_view label, std::string_view target);

    // The bounds of the fields applied to a label typed or read back.
    static std::string_view BoundLabel(std::string_view label)
    {
        return label.size() <= kMaxLabel ? label : CutLabel(label);
    }

private:
    static std::string_view CutLabel(std::string_view label);
};

// A folder (group) of the bar: its button label and its items in order.
// Items the model appended from a load view `texts`, the bytes of that load
// shared by its folders; items are moved only within their folder, so the
// bytes live as long as any item that views them.
struct CBarFolder
{
    std::string label;
    std::vector<CBarItem> items;
    std::shared_ptr<const char[]> texts;
};
