#pragma once

// The markup of a whole text read two ways: by MarkupScanner as the parse
// walk reads it (the next '<', the quick start tag, the general read of what
// the quick step turns down), and by the plain walk (ReadToken from the
// text's start, start tags by the general walk alone). The two lists must be
// equal; the fuzz target and the unit tests share this check.

#include "client/storage/XmlScan.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xmlmarkup {

inline bool SameToken(const xmlscan::Token& a, const xmlscan::Token& b)
{
    std::string_view whatA = a.what != nullptr ? a.what : "";
    std::string_view whatB = b.what != nullptr ? b.what : "";
    return a.kind == b.kind && a.start == b.start && a.length == b.length &&
           a.emptyElement == b.emptyElement && a.nameLength == b.nameLength && whatA == whatB;
}

inline bool IsMarkup(const xmlscan::Token& t)
{
    return t.kind != xmlscan::TokenKind::Text && t.kind != xmlscan::TokenKind::Whitespace;
}

// The markup tokens of `text` by the plain walk.
inline std::vector<xmlscan::Token> PlainMarkup(std::string_view text)
{
    std::vector<xmlscan::Token> out;
    for (std::size_t i = 0; i < text.size();) {
        xmlscan::Token t;
        if (text[i] == '<' && i + 1 < text.size() &&
            xmlscan::IsNameStart(static_cast<unsigned char>(text[i + 1])))
            t = xmlscan::ReadStartTagInSteps(text, i);
        else
            t = xmlscan::ReadToken(text, i);
        if (IsMarkup(t))
            out.push_back(t);
        i += t.length != 0 ? t.length : 1;
    }
    return out;
}

// The same by the scanner, as the parse walk reads them.
inline std::vector<xmlscan::Token> ScannedMarkup(std::string_view text,
                                                 xmlscan::MarkupScanner::Lanes lanes)
{
    std::vector<xmlscan::Token> out;
    xmlscan::MarkupScanner scanner(text, lanes);
    for (std::size_t i = scanner.NextOpen(0); i < text.size();) {
        xmlscan::Token t;
        if (!scanner.QuickStartTag(i, t))
            t = scanner.ReadPastQuick(i);
        out.push_back(t);
        i = scanner.NextOpen(i + (t.length != 0 ? t.length : 1));
    }
    return out;
}

// "" when both walks agree with either kind of lanes, else where they part.
inline std::string CheckMarkup(std::string_view text)
{
    std::vector<xmlscan::Token> plain = PlainMarkup(text);
    for (auto lanes :
         {xmlscan::MarkupScanner::Lanes::Widest, xmlscan::MarkupScanner::Lanes::Narrow}) {
        const char* name = lanes == xmlscan::MarkupScanner::Lanes::Widest ? "widest" : "narrow";
        std::vector<xmlscan::Token> scanned = ScannedMarkup(text, lanes);
        for (std::size_t k = 0; k < plain.size() || k < scanned.size(); ++k) {
            if (k >= plain.size() || k >= scanned.size())
                return std::string(name) + " lanes: " + std::to_string(scanned.size()) +
                       " tokens, plain walk " + std::to_string(plain.size());
            if (!SameToken(plain[k], scanned[k]))
                return std::string(name) + " lanes: token at offset " +
                       std::to_string(plain[k].start) + " differs";
        }
    }
    return {};
}

} // namespace xmlmarkup
