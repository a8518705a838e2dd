#include "client/diagnosis/DiagnosisReport.h"

#include "client/diagnosis/DetailPages.h"
#include "platform/codepage/Codepage.h"

#include <cstdio>

namespace diagnosis {

namespace {

std::string U(const std::string& gbk)
{
    return cp936::ToUtf8(gbk);
}

const char* StateText(LinkState state)
{
    switch (state) {
    case LinkState::Working:
        return "正常";
    case LinkState::Fault:
        return "故障";
    case LinkState::Neutral:
        break;
    }
    return "未检测";
}

std::string Json(const std::string& utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

const char* LinkStateName(LinkState state)
{
    switch (state) {
    case LinkState::Working:
        return "working";
    case LinkState::Fault:
        return "fault";
    case LinkState::Neutral:
        break;
    }
    return "neutral";
}

std::string ReportText(const DiagnosisFindings& f, const std::vector<std::string>& messages)
{
    std::string out;
    out += std::string("网卡: ") + StateText(f.card) + "\n";
    out += std::string("PPPOE驱动: ") + StateText(f.driver) + "\n";
    out += std::string("网关: ") + StateText(f.gateway) + "\n";
    for (const std::string& m : messages)
        out += "提示: " + U(m) + "\n";
    out += "诊断结果：\n" + U(f.resultText) + "\n";
    for (const DetailPage& page : DetailPages(f)) {
        out += std::string("\n[") + page.title + "]\n";
        for (std::size_t c = 0; c < page.columns.size(); ++c)
            out += std::string(c > 0 ? "\t" : "") + page.columns[c].title;
        out += "\n";
        for (const auto& row : page.rows) {
            for (std::size_t c = 0; c < row.size(); ++c)
                out += (c > 0 ? "\t" : "") + U(row[c]);
            out += "\n";
        }
    }
    return out;
}

std::string ReportJson(const DiagnosisFindings& f, const std::vector<std::string>& messages)
{
    std::string out = "{";
    out += "\"card\":" + Json(LinkStateName(f.card));
    out += ",\"driver\":" + Json(LinkStateName(f.driver));
    out += ",\"gateway\":" + Json(LinkStateName(f.gateway));
    out += ",\"result\":" + Json(U(f.resultText));
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < messages.size(); ++i)
        out += (i > 0 ? "," : "") + Json(U(messages[i]));
    out += "]";
    for (const DetailPage& page : DetailPages(f)) {
        out += std::string(",\"") + page.key + "\":[";
        for (std::size_t r = 0; r < page.rows.size(); ++r) {
            out += r > 0 ? ",{" : "{";
            for (std::size_t c = 0; c < page.columns.size(); ++c)
                out +=
                    (c > 0 ? "," : "") + Json(page.columns[c].key) + ":" + Json(U(page.rows[r][c]));
            out += "}";
        }
        out += "]";
    }
    return out + "}\n";
}

} // namespace diagnosis
