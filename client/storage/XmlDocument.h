#pragma once

#include "client/storage/XmlElementIndex.h"
#include "client/storage/XmlElementRecord.h"
#include "client/storage/XmlEscape.h"
#include "client/storage/XmlScan.h"
#include "client/storage/XmlTextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The implementation behind CXmlDoc (see there for the contract).
//
// The index stores each element's start as a position in the text buffer
// including its gap (see XmlTextBuffer). An edit at the gap therefore leaves
// the records of everything behind it untouched; only moving the gap
// changes the records whose elements start between its old and new place.
class XmlDocument
{
public:
    XmlDocument();

    bool ParseText(std::string_view text);
    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);

    void RewindLevel();
    bool FindNext(std::string_view name);
    bool FindNextChild(std::string_view name);
    bool Descend();
    bool Ascend();

    std::string ReadText(std::uint32_t record) const;
    bool WriteText(std::uint32_t record, std::string_view value);
    std::string ReadAttribute(std::uint32_t record, std::string_view name) const
    {
        std::string_view value;
        bool escaped = false;
        if (!FindValue(record, name, value, escaped))
            return {};
        return escaped ? xmlescape::Unescape(value) : std::string(value);
    }
    // The same into `out`, whose buffer is kept: a caller that reads many
    // values into one string allocates nothing once it is long enough.
    bool ReadAttribute(std::uint32_t record, std::string_view name, std::string& out) const
    {
        std::string_view value;
        bool escaped = false;
        if (!FindValue(record, name, value, escaped)) {
            out.clear();
            return false;
        }
        if (escaped) {
            out.clear();
            xmlescape::AppendUnescaped(out, value);
        } else {
            out.assign(value);
        }
        return true;
    }
    bool WriteAttribute(std::uint32_t record, std::string_view name, std::string_view value);
    bool AddElement(std::string_view name, std::string_view value, int options);
    bool DeleteCurrent();
    bool DeleteCurrentChild();

    const std::string& Diagnostic() const { return m_diagnostic; }
    std::string Text() const { return m_text.Copy(); }
    std::size_t TextLength() const { return m_text.Length(); }
    std::string TagName(std::uint32_t record) const;
    bool AttributeAt(std::uint32_t record, int index, std::string& name, std::string& value) const;

    std::uint32_t ParentPos() const { return m_parent; }
    std::uint32_t MainPos() const { return m_main; }
    std::uint32_t ChildPos() const { return m_child; }

    std::uint32_t RecordsInUse() const { return m_index.InUse(); }
    XmlElementRecord LogicalRecord(std::uint32_t record) const;
    std::uint32_t FreeRecordHead() const { return m_index.FreeHead(); }
    std::size_t IndexBytes() const;
    std::size_t TextBytes() const { return m_text.Capacity(); }

private:
    struct TagLengths
    {
        std::uint32_t startTag;
        std::uint32_t endTag;
    };
    struct OpenElement
    {
        std::uint32_t record;
        std::uint32_t nameLength;
        std::uint32_t level;
        // Its last child so far, 0 for none. The walk links a new child
        // from here; the first child's link to the last is written once,
        // when the element is closed (see FinishChildren).
        std::uint32_t lastChild;
    };
    class Walk;
    // A new element's text in context: `insert` replaces `remove` bytes at
    // `pos`, and the element itself starts `elementOffset` bytes into it.
    struct ElementPlacement
    {
        std::size_t pos = 0;
        std::size_t remove = 0;
        std::string insert;
        std::size_t elementOffset = 0;
    };

    // Parses the text in the buffer; or, with `copyTo` (the buffer's place
    // for it) given, parses `source` and copies it there on the way.
    bool Parse(const std::string& prefix, std::string_view source = {}, char* copyTo = nullptr);
    void WalkTokens(Walk& walk);
    void ParseError(Walk& walk, std::string message);
    void OpenElementAt(Walk& walk, const xmlscan::Token& token);
    void CloseElementAt(Walk& walk, const xmlscan::Token& token);
    void CloseUnended(Walk& walk, std::size_t from);
    void FinishChildren(std::uint32_t parent, std::uint32_t lastChild);
    void FinishOpenChildren(Walk& walk, std::size_t from);
    void RecomputeLevels();

    // Record geometry in text positions.
    std::size_t Start(std::uint32_t n) const
    {
        return n == 0 ? 0 : m_text.Logical(m_index[n].start);
    }
    std::size_t End(std::uint32_t n) const { return Start(n) + m_index[n].length; }
    TagLengths Tags(std::uint32_t n) const
    {
        std::uint32_t packed = m_index[n].tagLengths;
        TagLengths tags{xmlrec::StartTagLength(packed), xmlrec::EndTagLength(packed)};
        if (tags.startTag == xmlrec::kStartTagMask || tags.endTag == xmlrec::kEndTagMax)
            return LongTags(n, tags);
        return tags;
    }
    // The true lengths of a record whose fields hold the maxima.
    TagLengths LongTags(std::uint32_t n, TagLengths packed) const;
    void SetTags(std::uint32_t n, std::uint32_t startTag, std::uint32_t endTag);
    bool IsEmptyElement(std::uint32_t n) const;
    std::uint32_t Level(std::uint32_t n) const { return m_index[n].flags & xmlrec::kLevelMask; }
    std::string_view StartTagView(std::uint32_t n, std::string& scratch) const;
    bool NameMatches(std::uint32_t n, std::string_view name) const;
    std::uint32_t PreviousSibling(std::uint32_t n) const;

    // Tree links.
    void LinkLast(std::uint32_t parent, std::uint32_t n);
    void LinkAfter(std::uint32_t sibling, std::uint32_t n);
    void LinkBefore(std::uint32_t sibling, std::uint32_t n);
    void Unlink(std::uint32_t n);
    void FreeSubtree(std::uint32_t n);
    void GrowLengths(std::uint32_t from, std::ptrdiff_t delta);
    void CoverInsertion(std::uint32_t parent, std::size_t pos, std::size_t inserted,
                        std::ptrdiff_t delta);
    void ShrinkOverRemoval(std::uint32_t parent, std::size_t from, std::size_t to);

    // Text edits that keep the index exact.
    bool Splice(std::size_t pos, std::size_t removeLength, std::string_view insert);
    void MoveGapTo(std::size_t pos);
    void GrowText(std::size_t extra, std::size_t pos);
    template <typename F> void ForEachStartIn(std::size_t from, std::size_t to, F&& f);
    std::uint32_t NextSkippingChildren(std::uint32_t n) const;
    std::size_t SkipWhitespaceBeforeMarkup(std::size_t pos) const;
    bool DeleteElement(std::uint32_t n);
    ElementPlacement PlaceElement(std::uint32_t parent, std::uint32_t at, bool before,
                                  const std::string& element) const;

    // The attributes of the start tag read last. A record entry's seven
    // attributes are read one after the other, and each read would scan the
    // tag again from its start otherwise. Good while the text's version is
    // unchanged; `tag` points into the text or into `copy`.
    struct AttributeCache
    {
        std::uint32_t record = 0;
        std::uint64_t version = 0;
        std::string_view tag;
        std::string copy;
        std::vector<xmlscan::AttributeSpan> attributes;
        // Where the next read looks first: after the attribute read last.
        mutable std::size_t next = 0;
        // Any '&' in the tag; without one every value reads as it stands.
        bool hasReference = false;
        // Some name is given twice (the first one counts).
        bool repeatedName = false;
    };
    const AttributeCache& AttributesOf(std::uint32_t n) const
    {
        if (m_attributes.record == n && m_attributes.version == m_text.Version())
            return m_attributes;
        return ReadAttributesOf(n);
    }
    const AttributeCache& ReadAttributesOf(std::uint32_t n) const;
    // The value of `name` in the start tag of `n` as it stands in the text
    // (valid until the text changes), and whether it may hold references;
    // false when absent.
    bool FindValue(std::uint32_t n, std::string_view name, std::string_view& value,
                   bool& escaped) const
    {
        if (n == 0)
            return false;
        const AttributeCache& c = AttributesOf(n);
        // From the one after the last found: a caller mostly reads the
        // attributes in the order they are written. With a name given twice
        // the first must win, so the search starts at the first.
        std::size_t count = c.attributes.size();
        std::size_t k = c.next < count && !c.repeatedName ? c.next : 0;
        for (std::size_t tried = 0; tried < count; ++tried) {
            const xmlscan::AttributeSpan& a = c.attributes[k];
            if (xmlscan::SameBytes(c.tag.data() + a.nameStart, a.nameLength, name)) {
                c.next = k + 1;
                value = std::string_view(c.tag.data() + a.valueStart, a.valueLength);
                escaped = c.hasReference;
                return true;
            }
            k = k + 1 < count ? k + 1 : 0;
        }
        return false;
    }

    XmlTextBuffer m_text;
    mutable AttributeCache m_attributes;
    XmlElementIndex m_index;
    // Tag lengths too long for the record's 22 + 10 bits; the record then
    // holds the field maxima and the true lengths live here.
    std::unordered_map<std::uint32_t, TagLengths> m_longTags;
    std::string m_diagnostic;
    std::uint32_t m_parent = 0;
    std::uint32_t m_main = 0;
    std::uint32_t m_child = 0;
};
