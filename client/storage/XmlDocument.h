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
        out.clear();
        if (escaped)
            xmlescape::AppendUnescaped(out, value);
        else
            out.append(value);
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
    };
    // Links of a record that edits touched, or that an edit made.
    struct Links
    {
        std::uint32_t firstChild = 0;
        std::uint32_t nextSibling = 0;
        // In a first child: the parent's last child.
        std::uint32_t prevSibling = 0;
    };
    // Lengths too large for the geometry word, and the length of an end
    // tag that cannot be found from the element's end (0: it can).
    struct Geometry
    {
        std::uint32_t length;
        std::uint32_t startTag;
        std::uint32_t endTag;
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

    // The geometry word of a stored record: the start-tag length in the low
    // 11 bits and the rest of the element's length above it in 15 bits,
    // unless kEscaped says that both are in m_geometry; then flag bits.
    // An end tag is escaped too when it is long or holds a '<'.
    static constexpr std::uint32_t kStartTagBits = 11;
    static constexpr std::uint32_t kStartTagField = (1u << kStartTagBits) - 1;
    static constexpr std::uint32_t kRestBits = 15;
    static constexpr std::uint32_t kRestField = (1u << kRestBits) - 1;
    static constexpr std::uint32_t kLengthBits = (1u << (kStartTagBits + kRestBits)) - 1;
    static constexpr std::uint32_t kEscaped = 1u << 26;
    static constexpr std::uint32_t kHasEndTag = 1u << 27;
    static constexpr std::uint32_t kUnended = 1u << 28;
    static constexpr std::uint32_t kErrorInside = 1u << 29;
    static constexpr std::uint32_t kDeleted = 1u << 30;
    // Its links are in m_links rather than implied by the parse order.
    static constexpr std::uint32_t kExplicit = 1u << 31;
    static constexpr std::uint16_t kSizeEscape = 0xFFFF;

    static bool Packs(std::uint32_t length, std::uint32_t startTag)
    {
        return startTag < kStartTagField && length >= startTag && length - startTag < kRestField;
    }
    static std::uint32_t Pack(std::uint32_t length, std::uint32_t startTag)
    {
        return startTag | (length - startTag) << kStartTagBits;
    }
    std::uint32_t Flags(std::uint32_t n) const { return m_index.Geometry(n); }
    bool HasFlag(std::uint32_t n, std::uint32_t flag) const
    {
        return (m_index.Geometry(n) & flag) != 0;
    }
    void SetFlag(std::uint32_t n, std::uint32_t flag) { m_index.Geometry(n) |= flag; }
    std::uint32_t Length(std::uint32_t n) const
    {
        std::uint32_t g = m_index.Geometry(n);
        if ((g & kEscaped) != 0)
            return m_geometry.find(n)->second.length;
        return (g & kStartTagField) + ((g >> kStartTagBits) & kRestField);
    }
    std::uint32_t StartTag(std::uint32_t n) const
    {
        std::uint32_t g = m_index.Geometry(n);
        if ((g & kEscaped) != 0)
            return m_geometry.find(n)->second.startTag;
        return g & kStartTagField;
    }
    void SetGeometry(std::uint32_t n, std::uint32_t length, std::uint32_t startTag);
    void SetLength(std::uint32_t n, std::uint32_t length) { SetGeometry(n, length, StartTag(n)); }
    void SetStartTag(std::uint32_t n, std::uint32_t startTag)
    {
        SetGeometry(n, Length(n), startTag);
    }
    void SetSize(std::uint32_t n, std::uint32_t size);
    void OpenEmptyTag(std::uint32_t n, std::uint32_t startTag);
    std::uint32_t SubtreeSize(std::uint32_t n) const
    {
        std::uint16_t s = m_index.Size(n);
        return s != kSizeEscape ? s : m_sizes.find(n)->second;
    }
    // The end tag's length, found from the element's end unless stored.
    std::uint32_t EndTag(std::uint32_t n) const;
    static constexpr std::size_t kFoundEndTagMax = 64;
    void KeepEndTag(std::uint32_t n, std::string_view endTag);

    // Links: explicit ones from m_links, the others from the parse order
    // (records of the parse are numbered in document order, so a first
    // child is the next record and a subtree the records up to its size).
    std::uint32_t Parent(std::uint32_t n) const { return m_index.Parent(n); }
    std::uint32_t FirstChild(std::uint32_t n) const
    {
        if (HasFlag(n, kExplicit))
            return m_links.find(n)->second.firstChild;
        return m_index.Size(n) > 1 ? n + 1 : 0;
    }
    std::uint32_t NextSibling(std::uint32_t n) const
    {
        if (HasFlag(n, kExplicit))
            return m_links.find(n)->second.nextSibling;
        std::uint32_t next = n + SubtreeSize(n);
        return n != 0 && next < m_parseEnd && Parent(next) == Parent(n) ? next : 0;
    }
    std::uint32_t PrevLink(std::uint32_t n) const;
    // The child of `parent` whose subtree holds parse record `m`.
    std::uint32_t ChildHolding(std::uint32_t parent, std::uint32_t m) const;
    Links& ExplicitLinks(std::uint32_t n);
    void SetFirstChild(std::uint32_t n, std::uint32_t v) { ExplicitLinks(n).firstChild = v; }
    void SetNextSibling(std::uint32_t n, std::uint32_t v) { ExplicitLinks(n).nextSibling = v; }
    void SetPrevLink(std::uint32_t n, std::uint32_t v) { ExplicitLinks(n).prevSibling = v; }

    // Record geometry in text positions.
    std::size_t Start(std::uint32_t n) const
    {
        return n == 0 ? 0 : m_text.Logical(m_index.Start(n));
    }
    std::size_t End(std::uint32_t n) const { return Start(n) + Length(n); }
    TagLengths Tags(std::uint32_t n) const { return {StartTag(n), EndTag(n)}; }
    bool IsEmptyElement(std::uint32_t n) const;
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
    //
    // Reads that ask for the attributes in the order they stand are
    // answered straight from the tag, each going on from where the last
    // one ended (`cursor`); the first read that asks otherwise lists them
    // all, and every later read of the tag searches the list.
    struct AttributeCache
    {
        std::uint32_t record = 0;
        std::uint64_t version = 0;
        std::string_view tag;
        std::string copy;
        bool listed = false;
        // Until listed: where the next attribute begins, how many were
        // taken in order and a filter of their names (a name given again
        // must find the first one, so it goes to the list).
        std::size_t cursor = 0;
        std::size_t taken = 0;
        std::uint64_t takenNames = 0;
        // Once listed:
        std::vector<xmlscan::AttributeSpan> attributes;
        // Where the next read looks first: after the attribute read last.
        std::size_t next = 0;
        // Any '&' in the tag; without one every value reads as it stands.
        bool hasReference = false;
        // Some name is given twice (the first one counts).
        bool repeatedName = false;
    };
    AttributeCache& CacheOf(std::uint32_t n) const
    {
        if (m_attributes.record != n || m_attributes.version != m_text.Version())
            StartAttributesOf(n);
        return m_attributes;
    }
    const AttributeCache& AttributesOf(std::uint32_t n) const
    {
        AttributeCache& c = CacheOf(n);
        if (!c.listed)
            ListAttributes(c);
        return c;
    }
    void StartAttributesOf(std::uint32_t n) const;
    void ListAttributes(AttributeCache& c) const;
    // One of 64 bits for a name, from its length and its outer bytes.
    static std::uint64_t NameBit(std::string_view name)
    {
        std::uint64_t key = name.size();
        if (!name.empty())
            key |= std::uint64_t{static_cast<unsigned char>(name.front())} << 16 |
                   std::uint64_t{static_cast<unsigned char>(name.back())} << 24;
        return std::uint64_t{1} << ((key * 0x9E3779B97F4A7C15u) >> 58);
    }
    // The value of `name` when it is the next attribute in order.
    [[gnu::always_inline]] static bool TakeInOrder(AttributeCache& c, std::string_view name,
                                                   std::string_view& value, bool& escaped)
    {
        const std::uint64_t bit = NameBit(name);
        xmlscan::ValueSpan span;
        if ((c.takenNames & bit) != 0 || !xmlscan::NextAttributeNamed(c.tag, c.cursor, name, span))
            return false;
        c.takenNames |= bit;
        ++c.taken;
        value = std::string_view(c.tag.data() + span.start, span.length);
        escaped = span.reference;
        return true;
    }
    // The value of `name` in the start tag of `n` as it stands in the text
    // (valid until the text changes), and whether it may hold references;
    // false when absent.
    [[gnu::always_inline]] bool FindValue(std::uint32_t n, std::string_view name,
                                          std::string_view& value, bool& escaped) const
    {
        if (n == 0)
            return false;
        AttributeCache& c = CacheOf(n);
        if (!c.listed && TakeInOrder(c, name, value, escaped))
            return true;
        return FindListed(c, name, value, escaped);
    }
    // The same by the list of the attributes, made first when missing.
    bool FindListed(AttributeCache& c, std::string_view name, std::string_view& value,
                    bool& escaped) const;

    XmlTextBuffer m_text;
    mutable AttributeCache m_attributes;
    XmlElementIndex m_index;
    // Records the last parse made; those from here on were added by edits.
    std::uint32_t m_parseEnd = 1;
    bool m_documentError = false;
    std::unordered_map<std::uint32_t, Geometry> m_geometry;
    std::unordered_map<std::uint32_t, std::uint32_t> m_sizes;
    std::unordered_map<std::uint32_t, Links> m_links;
    std::string m_diagnostic;
    std::uint32_t m_parent = 0;
    std::uint32_t m_main = 0;
    std::uint32_t m_child = 0;
};
