#include "client/diagnosis/DiagnosisTexts.h"

#include "platform/codepage/Codepage.h"

namespace diagnosis {

namespace {

using cp936::operator""_gbk;

DiagnosisTexts Make()
{
    const std::string hint = "\n*** 提示：您可以勾上左下角的复选框查看详细诊断信息。 ***"_gbk;
    DiagnosisTexts t;
    t.working = "    本机工作正常"_gbk + hint;
    t.noPppoe = "    PPPOE未检测到"_gbk + hint;
    t.cardDisabled = "      网卡被禁用，请启用网卡"_gbk + hint;
    t.noAddress = "    请检查你的网线是否插上"_gbk + hint;
    t.enabled = "已启用"_gbk;
    t.disabled = "已禁用"_gbk;
    t.cablePlugged = "已插上"_gbk;
    t.cableUnplugged = "未插上"_gbk;
    t.cableUnknown = "未知"_gbk;
    t.noPciCard = "没有找到有效的PCI网卡设备!"_gbk;
    t.noSuitableCard = "没有找到合适的网卡"_gbk;
    t.noMemory = "内存分配错误"_gbk;
    t.caption = "提示"_gbk;
    return t;
}

} // namespace

const DiagnosisTexts& Texts()
{
    static const DiagnosisTexts texts = Make();
    return texts;
}

} // namespace diagnosis
