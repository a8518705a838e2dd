#pragma once

#include <string>

namespace sys {

enum class MbIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};
enum class MbButtons
{
    Ok,
    YesNo
};
enum class MbAnswer
{
    Ok,
    Yes,
    No
};

// Every message box of the system goes through this interface: the windows
// implement it with a modal box, tests answer and count the calls. Texts are
// CP936.
class IMessageBox
{
public:
    virtual ~IMessageBox() = default;
    virtual MbAnswer Show(const std::string& text, const std::string& caption, MbIcon icon,
                          MbButtons buttons) = 0;
};

} // namespace sys
