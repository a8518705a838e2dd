#include "client/diagnosis/ProbeLines.h"

#include "platform/codepage/Codepage.h"
#include "platform/codepage/HexDigit.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace diagnosis {

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string Milliseconds(long long microseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(microseconds) / 1000.0);
    return text;
}

} // namespace

std::string EscapeField(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%' || c == ',') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeField(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = cp936::HexDigitValue(text[i + 1]);
            const int low = cp936::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string AnswerLine(const net::pppoe::Answer& answer)
{
    std::string services;
    for (std::size_t i = 0; i < answer.pado.services.size(); ++i)
        services += (i > 0 ? "," : "") + EscapeField(answer.pado.services[i]);
    return "pado\t" + EscapeField(answer.interface) + "\t" +
           net::pppoe::MacText(answer.pado.concentrator) + "\t" +
           std::to_string(answer.elapsed.count()) + "\t" + EscapeField(answer.pado.acName) + "\t" +
           services + "\n";
}

std::string ErrorLine(const std::string& reason)
{
    return "error\t" + EscapeField(reason) + "\n";
}

std::string DoneLine(std::size_t answers)
{
    return "done\t" + std::to_string(answers) + "\n";
}

ConcentratorOutcome ReadProbeOutput(const std::string& output, int exitStatus)
{
    ConcentratorOutcome outcome;
    outcome.ran = exitStatus == 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 6 || f[0] != "pado")
            continue;
        long long microseconds = 0;
        const auto [end, bad] =
            std::from_chars(f[3].data(), f[3].data() + f[3].size(), microseconds);
        if (bad != std::errc() || end != f[3].data() + f[3].size() || microseconds < 0)
            continue;
        std::string services;
        if (!f[5].empty())
            for (const std::string& s : Split(f[5], ','))
                services += (services.empty() ? "" : ", ") + UnescapeField(s);
        outcome.rows.push_back({std::to_string(outcome.rows.size() + 1),
                                cp936::FromUtf8(UnescapeField(f[1])),
                                cp936::FromUtf8(UnescapeField(f[4])), f[2],
                                cp936::FromUtf8(services), Milliseconds(microseconds)});
    }
    return outcome;
}

} // namespace diagnosis
