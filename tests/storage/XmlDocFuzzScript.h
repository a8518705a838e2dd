#pragma once

// The checks of the CXmlDoc fuzz targets, shared with the unit test that
// replays the inputs they found, so that a kept input means the same thing
// in both places. Each returns "" when the document behaved, else what broke.

#include "client/storage/CXmlDoc.h"
#include "client/storage/XmlElementRecord.h"
#include "client/storage/XmlScan.h"
#include "tests/storage/XmlDocIndexSnapshot.h"
#include "tests/storage/XmlMarkupWalks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xmlfuzz {

// The links of the index are sound, every element lies inside its parent
// and starts with '<', and the document record spans the text.
inline std::string CheckDocument(const CXmlDoc& doc)
{
    std::string problem;
    std::vector<XmlIndexEntry> entries = SnapshotIndex(doc, problem);
    if (!problem.empty())
        return "index: " + problem;
    const std::string text = doc.GetText();
    if (entries[0].length != text.size())
        return "document record length";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const XmlIndexEntry& e = entries[i];
        const XmlIndexEntry& parent = entries[static_cast<std::size_t>(e.parent)];
        if (e.start >= text.size() || e.length > text.size() - e.start || text[e.start] != '<')
            return "element " + std::to_string(i) + " outside the text";
        if (e.start < parent.start || e.start + e.length > parent.start + parent.length)
            return "element " + std::to_string(i) + " outside its parent";
    }
    return {};
}

// The attributes of the main element by position; a read by name, in any
// order, must give the value of the first one of that name.
inline std::string CheckAttributeReads(CXmlDoc& doc)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string name, value;
    for (int i = 0; doc.GetAttributeAt(i, name, value); ++i)
        attributes.emplace_back(name, value);
    std::string kept;
    for (std::size_t k = attributes.size(); k-- > 0;) {
        const std::string& wanted = attributes[k].first;
        auto first = std::find_if(attributes.begin(), attributes.end(),
                                  [&wanted](const auto& a) { return a.first == wanted; });
        if (doc.ReadAttribute(wanted) != first->second)
            return "attribute '" + wanted + "' read by name";
        if (!doc.ReadAttribute(wanted, kept) || kept != first->second)
            return "attribute '" + wanted + "' read by name into a kept string";
    }
    return {};
}

// Reads every element with the cursor, depth first.
inline std::string ReadAll(CXmlDoc& doc, int depth = 0)
{
    while (doc.FindNext()) {
        (void)doc.ReadText();
        std::string problem = CheckAttributeReads(doc);
        if (!problem.empty())
            return problem;
        if (depth < 200 && doc.Descend()) {
            problem = ReadAll(doc, depth + 1);
            doc.Ascend();
            if (!problem.empty())
                return problem;
        }
    }
    return {};
}

// The attribute list of every start tag, read with the quick step for
// common attributes, is the one the plain walk reads.
inline std::string CheckAttributeLists(const CXmlDoc& doc)
{
    std::string problem;
    std::vector<XmlIndexEntry> entries = SnapshotIndex(doc, problem);
    const std::string text = doc.GetText();
    std::vector<xmlscan::AttributeSpan> quick;
    std::vector<xmlscan::AttributeSpan> steps;
    auto same = [](const xmlscan::AttributeSpan& a, const xmlscan::AttributeSpan& b) {
        return a.nameStart == b.nameStart && a.nameLength == b.nameLength &&
               a.valueStart == b.valueStart && a.valueLength == b.valueLength;
    };
    for (std::size_t i = 1; i < entries.size(); ++i) {
        std::string_view tag = std::string_view(text).substr(
            entries[i].start, xmlrec::StartTagLength(entries[i].tagLengths));
        xmlscan::ReadAttributes(tag, quick);
        xmlscan::ReadAttributesInSteps(tag, steps);
        if (!std::equal(quick.begin(), quick.end(), steps.begin(), steps.end(), same))
            return "attribute list of element " + std::to_string(i);
    }
    return {};
}

// ParseText of arbitrary bytes.
inline std::string CheckParse(std::string_view text)
{
    std::string problem = xmlmarkup::CheckMarkup(text);
    if (!problem.empty())
        return "markup: " + problem;
    CXmlDoc doc;
    doc.ParseText(text);
    if (doc.GetText() != text)
        return "text not kept";
    problem = CheckDocument(doc);
    if (!problem.empty())
        return problem;
    problem = CheckAttributeLists(doc);
    if (!problem.empty())
        return problem;
    return ReadAll(doc);
}

class ScriptInput
{
public:
    ScriptInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string Bytes(std::size_t n)
    {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// One step: an operation byte, a selector byte, a length-prefixed value.
inline void RunStep(CXmlDoc& doc, ScriptInput& in)
{
    static const char* const kNames[] = {"", "a", "b", "ITEM", "record", "User", "\xD6\xD0", "x:y"};
    std::uint8_t op = in.Byte();
    std::uint8_t selector = in.Byte();
    const char* name = kNames[selector % 8];
    const char* newName = kNames[1 + selector % 7];
    std::string value = in.Bytes(in.Byte() % 32);
    int number = static_cast<int>(selector) - 128;
    switch (op % 17) {
    case 0:
        doc.FindNext(name);
        break;
    case 1:
        doc.FindNextChild(name);
        break;
    case 2:
        doc.Descend();
        break;
    case 3:
        doc.Ascend();
        break;
    case 4:
        doc.RewindLevel();
        break;
    case 5:
        doc.AppendElement(newName, value);
        break;
    case 6:
        doc.AppendElement(newName, number);
        break;
    case 7:
        doc.InsertElement(newName, value);
        break;
    case 8:
        doc.AppendChildElement(newName, value);
        break;
    case 9:
        doc.AppendChildElement(newName, value, CXmlDoc::kAddInsertBefore);
        break;
    case 10:
        doc.WriteText(value);
        break;
    case 11:
        doc.WriteText(value, CXmlDoc::Position::Child);
        break;
    case 12:
        doc.WriteAttribute(newName, value);
        break;
    case 13:
        doc.WriteAttribute(newName, number);
        break;
    case 14:
        doc.DeleteCurrent();
        break;
    case 15:
        doc.DeleteCurrentChild();
        break;
    default:
        (void)doc.ReadText();
        (void)doc.ReadChildAttribute(newName);
        break;
    }
}

// The document text up to a 0 byte, then edit steps. The index stays sound
// after every step; on a document that was well-formed it equals the index
// of a fresh parse of the edited text.
inline std::string CheckEdits(const std::uint8_t* data, std::size_t size)
{
    const void* zero = std::memchr(data, 0, size);
    std::size_t textSize =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data)
                        : size;
    CXmlDoc doc;
    bool wellFormed =
        doc.ParseText(std::string_view(reinterpret_cast<const char*>(data), textSize));
    std::size_t skip = std::min(textSize + 1, size);
    ScriptInput in(data + skip, size - skip);
    for (int step = 0; !in.Empty() && step < 64; ++step) {
        RunStep(doc, in);
        std::string problem = CheckDocument(doc);
        if (!problem.empty())
            return "step " + std::to_string(step) + ": " + problem;
        if (!wellFormed)
            continue;
        CXmlDoc fresh;
        fresh.ParseText(doc.GetText());
        std::string p1, p2;
        if (SnapshotIndex(doc, p1) != SnapshotIndex(fresh, p2))
            return "step " + std::to_string(step) + ": index differs from a fresh parse";
    }
    return {};
}

} // namespace xmlfuzz
