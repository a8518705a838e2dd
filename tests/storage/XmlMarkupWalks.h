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

// The same by the scanner, as the parse walk reads them; with `copyTo` the
// scanner copies the text there as it goes, and the copy is finished at the
// end.
inline std::vector<xmlscan::Token>
ScannedMarkup(std::string_view text, xmlscan::MarkupScanner::Lanes lanes, char* copyTo = nullptr)
{
    std::vector<xmlscan::Token> out;
    xmlscan::MarkupScanner scanner(text, lanes, copyTo);
    for (std::size_t i = scanner.NextOpen(0); i < text.size();) {
        xmlscan::Token t;
        if (!scanner.QuickStartTag(i, t))
            t = scanner.ReadPastQuick(i);
        out.push_back(t);
        i = scanner.NextOpen(i + (t.length != 0 ? t.length : 1));
    }
    scanner.FinishCopy();
    return out;
}

// "" when `scanned` holds the tokens of `plain`, else where they part.
inline std::string Parting(const std::vector<xmlscan::Token>& plain,
                           const std::vector<xmlscan::Token>& scanned, const std::string& walk)
{
    for (std::size_t k = 0; k < plain.size() || k < scanned.size(); ++k) {
        if (k >= plain.size() || k >= scanned.size())
            return walk + ": " + std::to_string(scanned.size()) + " tokens, plain walk " +
                   std::to_string(plain.size());
        if (!SameToken(plain[k], scanned[k]))
            return walk + ": token at offset " + std::to_string(plain[k].start) + " differs";
    }
    return {};
}

// "" when both walks agree with either kind of lanes, with and without a
// copy, and the copy equals the text; else where they part.
inline std::string CheckMarkup(std::string_view text)
{
    std::vector<xmlscan::Token> plain = PlainMarkup(text);
    for (auto lanes :
         {xmlscan::MarkupScanner::Lanes::Widest, xmlscan::MarkupScanner::Lanes::Narrow}) {
        const std::string name =
            lanes == xmlscan::MarkupScanner::Lanes::Widest ? "widest lanes" : "narrow lanes";
        std::string parting = Parting(plain, ScannedMarkup(text, lanes), name);
        if (!parting.empty())
            return parting;
        // Every byte starts unlike the text's, so that one left out shows,
        // and the copy is just as long, so that one written past it shows
        // under the address sanitizer.
        std::vector<char> copy(text.begin(), text.end());
        for (char& c : copy)
            c = static_cast<char>(~c);
        parting = Parting(plain, ScannedMarkup(text, lanes, copy.data()), name + " with a copy");
        if (!parting.empty())
            return parting;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (copy[k] != text[k])
                return name + ": copied byte at offset " + std::to_string(k) + " differs";
        }
    }
    return {};
}

} // namespace xmlmarkup
