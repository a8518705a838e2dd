#include "client/panel/AddDialogRules.h"

#include "platform/codepage/Codepage.h"

using namespace cp936::literals;

namespace adddialogs {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::string TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string GroupNameError(std::string_view trimmedName)
{
    return trimmedName.empty() ? "输入的组名不能为空！"_gbk : std::string();
}

std::string FilePathError(std::string_view path)
{
    return path.empty() ? "文件路径不能为空！"_gbk : std::string();
}

std::string WebPageError(std::string_view name, std::string_view address)
{
    if (name.empty())
        return "请填写网站名称！"_gbk;
    if (address.empty())
        return "请填写网站地址！"_gbk;
    return {};
}

std::string WebAddress(std::string_view address)
{
    if (IsWebAddress(address))
        return std::string(address);
    return "http://" + std::string(address);
}

} // namespace adddialogs
