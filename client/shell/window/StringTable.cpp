#include "client/shell/window/StringTable.h"

#include "client/common/Gbk.h"

#include <array>
#include <utility>

namespace strings {
namespace {

// Command strings are "status-bar prompt\ntooltip".
constexpr std::array<std::pair<int, const char*>, 10> kStrings{{
    {103, "Windows 通信端口初始化失败。"},
    {32773, "检查服务器上的新版本并升级本软件\n软件升级"},
    {32781, "用当前帐号登录并建立宽带连接\n登录连接"},
    {32782, "断开当前的宽带连接\n断开连接"},
    {32783, "修改客户端的运行、连接和升级设置\n客户端设置"},
    {32785, "用户登录"},
    {32786, "辅助功能"},
    {32787, "推荐服务"},
    {32788, "宽带服务"},
    {32816, "打开帮助\n帮助"},
}};

constexpr std::size_t kToolTipBytes = 80;

} // namespace

QString Load(int id)
{
    for (const auto& [number, text] : kStrings) {
        if (number == id)
            return QString::fromUtf8(text);
    }
    return {};
}

QString ToolTip(int id)
{
    const QString text = Load(id);
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    const QString tip = lineBreak < 0 ? text : text.mid(lineBreak + 1);
    const std::string gbk = ToGbk(tip);
    return FromGbk(std::string(cp936::CutToBytes(gbk, kToolTipBytes)));
}

} // namespace strings
