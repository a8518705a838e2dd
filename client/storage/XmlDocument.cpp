#include "client/storage/XmlDocument.h"

#include "client/storage/CXmlDoc.h"
#include "client/storage/XmlEscape.h"
#include "client/storage/XmlScan.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Offsets and lengths are 32-bit in the index.
constexpr std::size_t kMaxText = 0xFFFFFFF0u;

std::string Offset(std::size_t offset)
{
    return std::to_string(offset);
}

// The C runtime's message for an error number, cut at its first line end.
std::string ErrorText(int error)
{
    std::string text = std::strerror(error != 0 ? error : EIO);
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

// Reads `size` bytes; false with errno set on an error or an early end
// (EIO).
bool ReadExactly(int fd, char* data, std::size_t size)
{
    while (size != 0) {
        ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name the tokenizer reads back as the same tag name.
bool IsElementName(std::string_view name)
{
    if (name.empty())
        return false;
    if (!xmlscan::IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    return xmlscan::NameLength(name, 0) == name.size() && name.find('<') == std::string_view::npos;
}

// A name the attribute reader reads back as the same attribute name.
bool IsAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        if (xmlscan::IsWhitespace(static_cast<unsigned char>(c)) ||
            std::string_view("=/>?<\"'").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// How WriteAttribute changes a start tag: an existing value is replaced in
// place (quotes included), an attribute without one gets one, a new
// attribute goes after the last one.
struct AttributeEdit
{
    std::size_t pos = 0;
    std::size_t remove = 0;
    std::string insert;
    bool found = false;
};

AttributeEdit PlanAttributeEdit(std::string_view tag, std::string_view name,
                                const std::string& quoted)
{
    AttributeEdit edit;
    xmlscan::AttributeReader reader(tag);
    xmlscan::Attribute a;
    while (reader.Next(a)) {
        if (tag.substr(a.nameStart, a.nameLength) != name)
            continue;
        edit.found = true;
        if (!a.hasValue) {
            edit.pos = a.nameStart + a.nameLength;
            edit.insert = "=" + quoted;
            return edit;
        }
        bool wasQuoted =
            a.end > a.valueStart + a.valueLength ||
            (a.valueStart > 0 && (tag[a.valueStart - 1] == '"' || tag[a.valueStart - 1] == '\''));
        edit.pos = wasQuoted ? a.valueStart - 1 : a.valueStart;
        edit.remove = a.end - edit.pos;
        edit.insert = quoted;
        return edit;
    }
    edit.pos = reader.EndOfList();
    edit.insert = " " + std::string(name) + "=" + quoted;
    return edit;
}

// True when the start tag with [pos, pos + remove) replaced by `insert` is
// still one whole start tag, empty exactly when `empty`.
bool KeepsShape(std::string_view tag, std::size_t pos, std::size_t remove, std::string_view insert,
                bool empty)
{
    std::string changed(tag.substr(0, pos));
    changed += insert;
    changed += tag.substr(pos + remove);
    xmlscan::Token token = xmlscan::ReadMarkup(changed, 0);
    return token.kind == xmlscan::TokenKind::StartTag && token.length == changed.size() &&
           token.emptyElement == empty;
}

// UTF-8 for a file: a byte that is not CP936 becomes '?'.
std::string ToUtf8ForFile(std::string_view text)
{
    std::string utf8 = cp936::ToUtf8(text);
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t at = utf8.find(kReplacement);
    if (at == std::string::npos)
        return utf8;
    std::string out;
    out.reserve(utf8.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = utf8.find(kReplacement, from)) {
        out.append(utf8, from, at - from);
        out += '?';
        from = at + kReplacement.size();
    }
    out.append(utf8, from, std::string::npos);
    return out;
}

} // namespace

// State of one parse walk.
class XmlDocument::Walk
{
public:
    std::string_view text;
    // Buffer position of text[0]: records hold buffer positions.
    std::size_t base = 0;
    std::vector<OpenElement> stack;
    // How many open elements have each name, so that an end tag without a
    // start tag is known at once instead of by a search of the whole stack
    // (which made a run of stray end tags in deep markup quadratic).
    std::unordered_map<std::string_view, std::uint32_t> openNames;
    std::string message;
    // Where the walk copies the text to, when it is not in the buffer yet.
    char* copyTo = nullptr;

    // Offset into `text` of a record made by this walk.
    std::size_t StartOf(const XmlElementIndex& index, std::uint32_t record) const
    {
        return index.Start(record) - base;
    }
    std::string_view NameOf(const XmlElementIndex& index, const OpenElement& open) const
    {
        return text.substr(StartOf(index, open.record) + 1, open.nameLength);
    }
    void Push(const XmlElementIndex& index, OpenElement open)
    {
        if (stack.size() == stack.capacity())
            stack.reserve(stack.capacity() * 2 + 6);
        stack.push_back(open);
        ++openNames[NameOf(index, open)];
    }
    bool IsOpen(std::string_view name) const
    {
        auto it = openNames.find(name);
        return it != openNames.end() && it->second != 0;
    }
    // Drops the stack down to `size` entries.
    void PopTo(const XmlElementIndex& index, std::size_t size)
    {
        for (std::size_t k = size; k < stack.size(); ++k)
            --openNames[NameOf(index, stack[k])];
        stack.resize(size);
    }
};

XmlDocument::XmlDocument()
{
    ParseText({});
}

// ---------------------------------------------------------------- parsing

bool XmlDocument::ParseText(std::string_view text)
{
    if (text.size() > kMaxText)
        text = text.substr(0, kMaxText);
    m_diagnostic.clear();
    if (m_text.Holds(text.data())) {
        // A view of this document's own text is moved into place first.
        m_text.Assign(text);
        return Parse({});
    }
    // The walk reads the bytes once, copying them into the buffer as it goes.
    char* place = m_text.AssignForOverwrite(text.size());
    return Parse({}, text, place);
}

bool XmlDocument::Parse(const std::string& prefix, std::string_view source, char* copyTo)
{
    m_parent = m_main = m_child = 0;
    m_geometry.clear();
    m_sizes.clear();
    m_links.clear();
    m_documentError = false;
    std::size_t length = m_text.Length();
    m_index.Reset(static_cast<std::uint32_t>(length / 64 + 8));
    m_parseEnd = 1;
    SetLength(0, static_cast<std::uint32_t>(length));

    // Assign leaves the gap at one end, so the text is one piece and a
    // record's buffer position is its offset plus a constant.
    if (m_text.GapStart() != 0 && m_text.GapStart() != length)
        m_text.MoveGap(0);
    std::string scratch;
    Walk walk;
    walk.text = copyTo != nullptr ? source : m_text.View(0, length, scratch);
    walk.copyTo = copyTo;
    walk.base = m_text.GapStart() == 0 ? m_text.GapLength() : 0;
    if (length != 0)
        WalkTokens(walk);
    m_parseEnd = m_index.InUse();
    SetSize(0, m_parseEnd);

    std::string message = length == 0 ? "Empty document" : std::move(walk.message);
    std::uint32_t root = FirstChild(0);
    bool single = root != 0 && NextSibling(root) == 0;
    // The root checks replace any message of the walk.
    if (length != 0 && root == 0)
        message = "No root element";
    else if (root != 0 && !single)
        message = "Root element has sibling";
    if (prefix.empty())
        m_diagnostic = message;
    else
        m_diagnostic = message.empty() ? prefix : prefix + ", " + message;
    return !m_documentError && single;
}

void XmlDocument::WalkTokens(Walk& walk)
{
    const std::string_view text = walk.text;
    walk.stack.reserve(6);
    // Text between markup (mostly the line end between two elements) is
    // passed over: only the markup makes records.
    xmlscan::MarkupScanner scanner(text, xmlscan::MarkupScanner::Lanes::Widest, walk.copyTo);
    for (std::size_t i = scanner.NextOpen(0); i < text.size();) {
        xmlscan::Token tag;
        if (scanner.QuickStartTag(i, tag)) {
            // Nearly every tag: kept apart from the switch so that it is
            // all inline.
            OpenElementAt(walk, tag);
            i = scanner.NextOpen(i + tag.length);
            continue;
        }
        xmlscan::Token token = scanner.ReadPastQuick(i);
        switch (token.kind) {
        case xmlscan::TokenKind::StartTag:
            OpenElementAt(walk, token);
            break;
        case xmlscan::TokenKind::EndTag:
            CloseElementAt(walk, token);
            break;
        case xmlscan::TokenKind::Incorrect:
            ParseError(walk, std::string("Incorrect ") + token.what + " at offset " + Offset(i));
            break;
        case xmlscan::TokenKind::Unterminated:
            ParseError(walk, std::string(token.what) + " at offset " + Offset(i) + " unterminated");
            break;
        default:
            break; // comments, CDATA, processing instructions, document type
        }
        i = scanner.NextOpen(i + token.length);
    }
    scanner.FinishCopy();
    if (!walk.stack.empty()) {
        const OpenElement& top = walk.stack.back();
        ParseError(walk, "Element '" + std::string(walk.NameOf(m_index, top)) + "' at offset " +
                             Offset(walk.StartOf(m_index, top.record)) + " not ended");
        CloseUnended(walk, 0);
    }
}

// Only the first message is kept, but every error marks the innermost open
// element (the document record when none) and the document record.
void XmlDocument::ParseError(Walk& walk, std::string message)
{
    std::uint32_t innermost = walk.stack.empty() ? 0 : walk.stack.back().record;
    SetFlag(innermost, kErrorInside);
    m_documentError = true;
    if (walk.message.empty())
        walk.message = std::move(message);
}

// A start tag: a new record, last child of the innermost open element.
// Its links follow from the order of the records, so only the new record
// is written.
[[gnu::always_inline]] inline void XmlDocument::OpenElementAt(Walk& walk,
                                                              const xmlscan::Token& token)
{
    std::uint32_t parent = walk.stack.empty() ? 0 : walk.stack.back().record;
    auto length = static_cast<std::uint32_t>(token.length);
    auto start = static_cast<std::uint32_t>(token.start + walk.base);
    std::uint32_t n;
    if (Packs(length, length)) [[likely]] {
        n = m_index.Append(start, parent, Pack(length, length), 1);
    } else {
        n = m_index.Append(start, parent, 0, 1);
        SetGeometry(n, length, length);
    }
    if (token.emptyElement)
        return;
    walk.Push(m_index, {n, static_cast<std::uint32_t>(token.nameLength)});
}

// An end tag closes the innermost open element of its name; the ones
// above it are left unended.
void XmlDocument::CloseElementAt(Walk& walk, const xmlscan::Token& token)
{
    std::string_view name = walk.text.substr(token.start + 2, token.nameLength);
    std::size_t match = walk.IsOpen(name) ? walk.stack.size() : 0;
    while (match > 0 && walk.NameOf(m_index, walk.stack[match - 1]) != name)
        --match;
    if (match == 0) {
        ParseError(walk, "No start tag for end tag '" + std::string(name) + "' at offset " +
                             Offset(token.start));
        return;
    }
    --match;
    if (match + 1 != walk.stack.size()) {
        const OpenElement& top = walk.stack.back();
        ParseError(walk, "End tag '" + std::string(name) + "' at offset " +
                             Offset(token.start + 1) + " does not match start tag '" +
                             std::string(walk.NameOf(m_index, top)) + "' at offset " +
                             Offset(walk.StartOf(m_index, top.record)));
        CloseUnended(walk, match + 1);
    }
    std::uint32_t n = walk.stack[match].record;
    SetLength(n, static_cast<std::uint32_t>(token.start + token.length - walk.StartOf(m_index, n)));
    SetFlag(n, kHasEndTag);
    if (token.length != token.nameLength + 3) [[unlikely]]
        KeepEndTag(n, walk.text.substr(token.start, token.length));
    SetSize(n, m_index.InUse() - n);
    walk.PopTo(m_index, match);
}

// Closes the open elements from stack position `from` upwards as unended:
// each keeps its start tag alone and its children move up to follow it
// under its parent. Done outermost first, which gives the same order as
// innermost first but moves every child only once. The records stay in
// document order; only parents and subtree sizes change.
void XmlDocument::CloseUnended(Walk& walk, std::size_t from)
{
    std::uint32_t end = m_index.InUse();
    for (std::size_t m = from; m < walk.stack.size(); ++m) {
        std::uint32_t n = walk.stack[m].record;
        SetFlag(n, kUnended);
        SetLength(n, StartTag(n));
        // Everything behind an open element lies inside it, and its last
        // child is the next open element when there is one (whose size is
        // not known yet).
        std::uint32_t open = m + 1 < walk.stack.size() ? walk.stack[m + 1].record : 0;
        std::uint32_t parent = Parent(n);
        for (std::uint32_t c = n + 1; c < end; c += SubtreeSize(c)) {
            m_index.Parent(c) = parent;
            if (c == open)
                break;
        }
        SetSize(n, 1);
    }
}

// ---------------------------------------------------------------- records

void XmlDocument::SetGeometry(std::uint32_t n, std::uint32_t length, std::uint32_t startTag)
{
    std::uint32_t& g = m_index.Geometry(n);
    std::uint32_t endTag = (g & kEscaped) != 0 ? m_geometry.find(n)->second.endTag : 0;
    if (Packs(length, startTag) && endTag == 0) {
        if ((g & kEscaped) != 0)
            m_geometry.erase(n);
        g = (g & ~(kLengthBits | kEscaped)) | Pack(length, startTag);
        return;
    }
    g = (g & ~kLengthBits) | kEscaped;
    m_geometry[n] = {length, startTag, endTag};
}

// An end tag reads from "</" to the first '>', so it may hold a '<' (or
// be long) and is then not found from the element's end: it is stored.
void XmlDocument::KeepEndTag(std::uint32_t n, std::string_view endTag)
{
    if (endTag.size() <= kFoundEndTagMax && endTag.find('<', 1) == std::string_view::npos)
        return;
    std::uint32_t length = Length(n);
    std::uint32_t startTag = StartTag(n);
    std::uint32_t& g = m_index.Geometry(n);
    g = (g & ~kLengthBits) | kEscaped;
    m_geometry[n] = {length, startTag, static_cast<std::uint32_t>(endTag.size())};
}

void XmlDocument::SetSize(std::uint32_t n, std::uint32_t size)
{
    std::uint16_t& s = m_index.Size(n);
    if (size < kSizeEscape) {
        if (s == kSizeEscape)
            m_sizes.erase(n);
        s = static_cast<std::uint16_t>(size);
        return;
    }
    s = kSizeEscape;
    m_sizes[n] = size;
}

// An empty element `<e/>` opened by an edit: its new start tag and an
// ordinary end tag, found from the element's end.
void XmlDocument::OpenEmptyTag(std::uint32_t n, std::uint32_t startTag)
{
    if (HasFlag(n, kEscaped))
        m_geometry.find(n)->second.endTag = 0;
    SetStartTag(n, startTag);
    SetFlag(n, kHasEndTag);
}

// An end tag not stored is short and holds no '<' (and no double-byte
// character has one as its trail byte), so it starts at the last '<'
// before the element's end.
std::uint32_t XmlDocument::EndTag(std::uint32_t n) const
{
    if (!HasFlag(n, kHasEndTag))
        return 0;
    if (HasFlag(n, kEscaped)) {
        std::uint32_t stored = m_geometry.find(n)->second.endTag;
        if (stored != 0)
            return stored;
    }
    std::size_t end = End(n);
    std::size_t i = end - 1;
    std::size_t floor = Start(n) + StartTag(n);
    while (i > floor && m_text.At(i) != '<')
        --i;
    return static_cast<std::uint32_t>(end - i);
}

bool XmlDocument::IsEmptyElement(std::uint32_t n) const
{
    return n != 0 && (Flags(n) & (kHasEndTag | kUnended)) == 0;
}

std::string_view XmlDocument::StartTagView(std::uint32_t n, std::string& scratch) const
{
    std::size_t start = Start(n);
    return m_text.View(start, start + StartTag(n), scratch);
}

bool XmlDocument::NameMatches(std::uint32_t n, std::string_view name) const
{
    if (name.empty())
        return true;
    if (name.size() + 1 >= StartTag(n))
        return false;
    std::size_t start = Start(n);
    std::string scratch;
    std::string_view tag = m_text.View(start + 1, start + 2 + name.size(), scratch);
    if (!xmlscan::SameBytes(tag.data(), name.size(), name))
        return false;
    auto after = static_cast<unsigned char>(tag[name.size()]);
    return xmlscan::IsWhitespace(after) || after == '/' || after == '>';
}

std::uint32_t XmlDocument::ChildHolding(std::uint32_t parent, std::uint32_t m) const
{
    while (Parent(m) != parent)
        m = Parent(m);
    return m;
}

// The previous sibling, or in a first child the parent's last child. In
// parse order a first child follows its parent, and otherwise the record
// before it lies in the subtree of its previous sibling; the last child
// holds the subtree's last record.
std::uint32_t XmlDocument::PrevLink(std::uint32_t n) const
{
    if (HasFlag(n, kExplicit))
        return m_links.find(n)->second.prevSibling;
    std::uint32_t parent = Parent(n);
    if (parent + 1 == n)
        return ChildHolding(parent, parent + SubtreeSize(parent) - 1);
    return ChildHolding(parent, n - 1);
}

// The links of `n` as they stand, made explicit so that an edit can change
// them.
XmlDocument::Links& XmlDocument::ExplicitLinks(std::uint32_t n)
{
    if (HasFlag(n, kExplicit))
        return m_links.find(n)->second;
    Links links{FirstChild(n), NextSibling(n), n == 0 ? 0 : PrevLink(n)};
    SetFlag(n, kExplicit);
    return m_links[n] = links;
}

std::uint32_t XmlDocument::PreviousSibling(std::uint32_t n) const
{
    return FirstChild(Parent(n)) == n ? 0 : PrevLink(n);
}

XmlElementRecord XmlDocument::LogicalRecord(std::uint32_t n) const
{
    if (!m_index.IsValid(n))
        return XmlElementRecord{};
    XmlElementRecord r{};
    std::uint32_t g = Flags(n);
    std::uint32_t level = 0;
    for (std::uint32_t p = n; p != 0 && level < xmlrec::kLevelMask; p = Parent(p))
        ++level;
    r.flags = level | ((g & kUnended) != 0 ? xmlrec::kUnended : 0) |
              ((g & kErrorInside) != 0 ? xmlrec::kErrorInside : 0);
    r.length = Length(n);
    r.parent = Parent(n);
    if ((g & kDeleted) != 0) {
        r.flags |= xmlrec::kDeleted;
        r.nextSibling = m_index.Start(n);
        r.tagLengths = xmlrec::PackTagLengths(std::min(StartTag(n), xmlrec::kStartTagMask), 0);
        return r;
    }
    if (n == 0 && m_documentError)
        r.flags |= xmlrec::kDocumentError;
    if (n != 0 && FirstChild(Parent(n)) == n)
        r.flags |= xmlrec::kFirstChild;
    r.start = static_cast<std::uint32_t>(Start(n));
    r.tagLengths = xmlrec::PackTagLengths(std::min(StartTag(n), xmlrec::kStartTagMask),
                                          std::min(EndTag(n), xmlrec::kEndTagMax));
    r.firstChild = FirstChild(n);
    if (n != 0) {
        r.nextSibling = NextSibling(n);
        r.prevSibling = PrevLink(n);
    }
    return r;
}

std::size_t XmlDocument::IndexBytes() const
{
    return m_index.Bytes() +
           m_geometry.size() * (sizeof(std::uint32_t) + sizeof(Geometry) + 2 * sizeof(void*)) +
           m_sizes.size() * (2 * sizeof(std::uint32_t) + 2 * sizeof(void*)) +
           m_links.size() * (sizeof(std::uint32_t) + sizeof(Links) + 2 * sizeof(void*));
}

// ---------------------------------------------------------------- links

void XmlDocument::LinkLast(std::uint32_t parent, std::uint32_t n)
{
    m_index.Parent(n) = parent;
    SetNextSibling(n, 0);
    std::uint32_t first = FirstChild(parent);
    if (first == 0) {
        SetFirstChild(parent, n);
        SetPrevLink(n, n);
        return;
    }
    std::uint32_t last = PrevLink(first);
    SetNextSibling(last, n);
    SetPrevLink(n, last);
    SetPrevLink(first, n);
}

void XmlDocument::LinkAfter(std::uint32_t sibling, std::uint32_t n)
{
    std::uint32_t parent = Parent(sibling);
    std::uint32_t next = NextSibling(sibling);
    m_index.Parent(n) = parent;
    SetPrevLink(n, sibling);
    SetNextSibling(n, next);
    if (next != 0)
        SetPrevLink(next, n);
    else
        SetPrevLink(FirstChild(parent), n);
    SetNextSibling(sibling, n);
}

void XmlDocument::LinkBefore(std::uint32_t sibling, std::uint32_t n)
{
    std::uint32_t parent = Parent(sibling);
    std::uint32_t prev = PrevLink(sibling);
    m_index.Parent(n) = parent;
    SetNextSibling(n, sibling);
    SetPrevLink(n, prev);
    if (FirstChild(parent) == sibling)
        SetFirstChild(parent, n);
    else
        SetNextSibling(prev, n);
    SetPrevLink(sibling, n);
}

void XmlDocument::Unlink(std::uint32_t n)
{
    std::uint32_t parent = Parent(n);
    std::uint32_t next = NextSibling(n);
    std::uint32_t prev = PrevLink(n);
    if (FirstChild(parent) == n) {
        SetFirstChild(parent, next);
        if (next != 0)
            SetPrevLink(next, prev);
        return;
    }
    SetNextSibling(prev, next);
    if (next != 0)
        SetPrevLink(next, prev);
    else
        SetPrevLink(FirstChild(parent), prev);
}

// Marks an unlinked element and its descendants deleted and chains them as
// free.
void XmlDocument::FreeSubtree(std::uint32_t n)
{
    std::vector<std::uint32_t> records{n};
    for (std::size_t k = 0; k < records.size(); ++k) {
        for (std::uint32_t c = FirstChild(records[k]); c != 0; c = NextSibling(c))
            records.push_back(c);
    }
    for (std::uint32_t r : records) {
        if (HasFlag(r, kExplicit))
            m_links.erase(r);
        std::uint32_t& g = m_index.Geometry(r);
        g = (g & ~kExplicit) | kDeleted;
        m_index.Free(r);
    }
}

// Adds delta to the length of `from` and of every element enclosing it,
// the document record included.
void XmlDocument::GrowLengths(std::uint32_t from, std::ptrdiff_t delta)
{
    for (std::uint32_t n = from;; n = Parent(n)) {
        SetLength(n, static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(Length(n)) + delta));
        if (n == 0)
            break;
    }
}

// After `inserted` bytes went in at pos (delta the change of the text's
// length) as content of `parent`: every enclosing element grows by delta.
// The whitespace rule may put the bytes behind the end of an element
// without an end tag (whose start tag is all of it); such an element is
// stretched to cover them, so that children always lie inside their parent.
void XmlDocument::CoverInsertion(std::uint32_t parent, std::size_t pos, std::size_t inserted,
                                 std::ptrdiff_t delta)
{
    for (std::uint32_t n = parent; n != 0; n = Parent(n)) {
        std::size_t start = Start(n);
        std::uint32_t length = Length(n);
        if (start + length >= pos)
            SetLength(n, static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(length) + delta));
        else
            SetLength(n, static_cast<std::uint32_t>(pos + inserted - start));
    }
    GrowLengths(0, delta);
}

// After [from, to) was removed from inside `parent`: every enclosing element
// loses the part of it that lay inside it (the whitespace behind an element
// may run past the end of an element without an end tag).
void XmlDocument::ShrinkOverRemoval(std::uint32_t parent, std::size_t from, std::size_t to)
{
    for (std::uint32_t n = parent; n != 0; n = Parent(n)) {
        std::size_t end = End(n);
        if (end > from)
            SetLength(n, Length(n) - static_cast<std::uint32_t>(std::min(to, end) - from));
    }
    GrowLengths(0, -static_cast<std::ptrdiff_t>(to - from));
}

std::uint32_t XmlDocument::NextSkippingChildren(std::uint32_t n) const
{
    while (n != 0) {
        std::uint32_t next = NextSibling(n);
        if (next != 0)
            return next;
        n = Parent(n);
    }
    return 0;
}

// ---------------------------------------------------------------- splicing

// Calls f(record, logical start) for every element that starts in
// [from, to), walking the tree in document order and skipping every
// subtree that ends before `from`.
template <typename F> void XmlDocument::ForEachStartIn(std::size_t from, std::size_t to, F&& f)
{
    std::uint32_t n = FirstChild(0);
    while (n != 0) {
        std::size_t start = m_text.Logical(m_index.Start(n));
        if (start >= to)
            return;
        if (start + Length(n) > from) {
            if (start >= from)
                f(m_index.Start(n), start);
            std::uint32_t first = FirstChild(n);
            if (first != 0) {
                n = first;
                continue;
            }
        }
        n = NextSkippingChildren(n);
    }
}

void XmlDocument::MoveGapTo(std::size_t pos)
{
    std::size_t gapStart = m_text.GapStart();
    std::size_t gap = m_text.GapLength();
    if (pos < gapStart && gap != 0)
        ForEachStartIn(pos, gapStart, [gap](std::uint32_t& stored, std::size_t start) {
            stored = static_cast<std::uint32_t>(start + gap);
        });
    else if (pos > gapStart && gap != 0)
        ForEachStartIn(gapStart, pos, [](std::uint32_t& stored, std::size_t start) {
            stored = static_cast<std::uint32_t>(start);
        });
    m_text.MoveGap(pos);
}

// A new, larger buffer with the gap at `pos`: every record is moved to its
// place in it (rare, so a plain pass over all records).
void XmlDocument::GrowText(std::size_t extra, std::size_t pos)
{
    std::size_t oldGapStart = m_text.GapStart();
    std::size_t oldGap = m_text.GapLength();
    m_text.Grow(extra, pos);
    for (std::uint32_t n = 1; n < m_index.InUse(); ++n) {
        if (HasFlag(n, kDeleted))
            continue;
        std::uint32_t& stored = m_index.Start(n);
        std::size_t logical = stored < oldGapStart ? stored : stored - oldGap;
        stored = static_cast<std::uint32_t>(m_text.Physical(logical));
    }
}

// Replaces [pos, pos + removeLength) by `insert`. Records of elements behind
// the edit keep their buffer positions; the caller fixes the lengths of the
// enclosing elements and the links.
bool XmlDocument::Splice(std::size_t pos, std::size_t removeLength, std::string_view insert)
{
    std::size_t length = m_text.Length();
    if (pos > length || removeLength > length - pos ||
        length - removeLength + insert.size() > kMaxText)
        return false;
    std::size_t extra = insert.size() > removeLength ? insert.size() - removeLength : 0;
    if (m_text.Fits(extra))
        MoveGapTo(pos);
    else
        GrowText(extra, pos);
    m_text.EraseAfterGap(removeLength);
    m_text.InsertAtGap(insert);
    return true;
}

// Past the whitespace at pos when it runs up to a '<' or the end of the
// text; pos otherwise.
std::size_t XmlDocument::SkipWhitespaceBeforeMarkup(std::size_t pos) const
{
    std::size_t length = m_text.Length();
    std::size_t i = pos;
    while (i < length && xmlscan::IsWhitespace(static_cast<unsigned char>(m_text.At(i))))
        ++i;
    if (i == length || m_text.At(i) == '<')
        return i;
    return pos;
}

// ---------------------------------------------------------------- cursor

void XmlDocument::RewindLevel()
{
    m_main = 0;
    m_child = 0;
}

bool XmlDocument::FindNext(std::string_view name)
{
    std::uint32_t n = m_main != 0 ? NextSibling(m_main) : FirstChild(m_parent);
    for (; n != 0; n = NextSibling(n)) {
        if (NameMatches(n, name)) {
            m_main = n;
            m_child = 0;
            return true;
        }
    }
    return false;
}

bool XmlDocument::FindNextChild(std::string_view name)
{
    if (m_main == 0) {
        m_main = FirstChild(m_parent);
        m_child = 0;
        if (m_main == 0)
            return false;
    }
    std::uint32_t n = m_child != 0 ? NextSibling(m_child) : FirstChild(m_main);
    for (; n != 0; n = NextSibling(n)) {
        if (NameMatches(n, name)) {
            m_child = n;
            return true;
        }
    }
    return false;
}

bool XmlDocument::Descend()
{
    if (m_main == 0)
        return false;
    m_parent = m_main;
    m_main = m_child;
    m_child = 0;
    return true;
}

bool XmlDocument::Ascend()
{
    if (m_parent == 0)
        return false;
    m_child = m_main;
    m_main = m_parent;
    m_parent = Parent(m_parent);
    return true;
}

// ---------------------------------------------------------------- reading

std::string XmlDocument::TagName(std::uint32_t n) const
{
    if (n == 0)
        return {};
    std::string scratch;
    std::string_view tag = StartTagView(n, scratch);
    return std::string(tag.substr(1, xmlscan::NameLength(tag, 1)));
}

std::string XmlDocument::ReadText(std::uint32_t n) const
{
    if (n == 0 || FirstChild(n) != 0 || !HasFlag(n, kHasEndTag))
        return {};
    TagLengths tags = Tags(n);
    std::size_t from = Start(n) + tags.startTag;
    std::size_t to = End(n) - tags.endTag;
    std::string scratch;
    std::string_view content = m_text.View(from, to, scratch);
    if (xmlscan::FindChar(content, 0, '<') >= content.size())
        return xmlescape::Unescape(content);
    // Text pieces unescaped and CDATA sections raw; comments and processing
    // instructions give nothing.
    std::string out;
    std::size_t i = 0;
    while (i < content.size()) {
        xmlscan::Token token = xmlscan::ReadToken(content, i);
        std::string_view bytes = content.substr(token.start, token.length);
        if (token.kind == xmlscan::TokenKind::Text ||
            token.kind == xmlscan::TokenKind::Whitespace) {
            xmlescape::AppendUnescaped(out, bytes);
        } else if (token.kind == xmlscan::TokenKind::Cdata) {
            std::size_t open = bytes.find('[', 3);
            std::size_t begin =
                std::min(open == std::string_view::npos ? 4 : open + 1, bytes.size() - 3);
            out.append(bytes.substr(begin, bytes.size() - 3 - begin));
        }
        i += token.length;
    }
    return out;
}

namespace {

bool IsRepeated(std::string_view tag, std::span<const xmlscan::AttributeSpan> earlier,
                std::string_view name)
{
    for (const xmlscan::AttributeSpan& a : earlier) {
        if (xmlscan::SameBytes(tag.data() + a.nameStart, a.nameLength, name))
            return true;
    }
    return false;
}

} // namespace

void XmlDocument::StartAttributesOf(std::uint32_t n) const
{
    AttributeCache& c = m_attributes;
    c.record = n;
    c.version = m_text.Version();
    c.tag = StartTagView(n, c.copy);
    c.listed = false;
    c.cursor = xmlscan::FirstAttributeAt(c.tag);
    c.taken = 0;
    c.takenNames = 0;
}

bool XmlDocument::FindListed(AttributeCache& c, std::string_view name, std::string_view& value,
                             bool& escaped) const
{
    if (!c.listed)
        ListAttributes(c);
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

void XmlDocument::ListAttributes(AttributeCache& c) const
{
    c.listed = true;
    // The attributes taken in order are the list's first ones.
    c.next = c.taken;
    c.hasReference = xmlscan::ReadAttributes(c.tag, c.attributes);
    c.repeatedName = false;
    std::uint64_t seen = 0;
    for (std::size_t k = 0; k < c.attributes.size() && !c.repeatedName; ++k) {
        // A filter over the names, so that only a likely repeat is compared.
        const xmlscan::AttributeSpan& a = c.attributes[k];
        std::string_view name(c.tag.data() + a.nameStart, a.nameLength);
        std::uint64_t bit = NameBit(name);
        if ((seen & bit) != 0)
            c.repeatedName = IsRepeated(c.tag, {c.attributes.data(), k}, name);
        seen |= bit;
    }
}

bool XmlDocument::AttributeAt(std::uint32_t n, int index, std::string& name,
                              std::string& value) const
{
    if (n == 0 || index < 0)
        return false;
    const AttributeCache& c = AttributesOf(n);
    if (static_cast<std::size_t>(index) >= c.attributes.size())
        return false;
    const xmlscan::AttributeSpan& a = c.attributes[static_cast<std::size_t>(index)];
    name.assign(c.tag.substr(a.nameStart, a.nameLength));
    value = xmlescape::Unescape(c.tag.substr(a.valueStart, a.valueLength));
    return true;
}

// ---------------------------------------------------------------- editing

bool XmlDocument::WriteText(std::uint32_t n, std::string_view value)
{
    if (n == 0 || FirstChild(n) != 0)
        return false;
    std::string escaped = xmlescape::EscapeText(value);
    TagLengths tags = Tags(n);
    std::size_t start = Start(n);
    if (IsEmptyElement(n)) {
        // <e/> becomes <e>value</e>.
        std::string name = TagName(n);
        std::string insert = ">" + escaped + "</" + name + ">";
        if (!Splice(start + tags.startTag - 2, 2, insert))
            return false;
        OpenEmptyTag(n, tags.startTag - 1);
        GrowLengths(n, static_cast<std::ptrdiff_t>(insert.size()) - 2);
        return true;
    }
    if (HasFlag(n, kUnended)) {
        // No end tag: the value follows the start tag, outside the element.
        if (!Splice(start + tags.startTag, 0, escaped))
            return false;
        GrowLengths(Parent(n), static_cast<std::ptrdiff_t>(escaped.size()));
        return true;
    }
    std::size_t from = start + tags.startTag;
    std::size_t old = End(n) - tags.endTag - from;
    if (!Splice(from, old, escaped))
        return false;
    GrowLengths(n, static_cast<std::ptrdiff_t>(escaped.size()) - static_cast<std::ptrdiff_t>(old));
    return true;
}

bool XmlDocument::WriteAttribute(std::uint32_t n, std::string_view name, std::string_view value)
{
    if (n == 0 || !IsAttributeName(name))
        return false;
    std::string scratch;
    std::string_view tag = StartTagView(n, scratch);
    std::size_t start = Start(n);
    AttributeEdit edit =
        PlanAttributeEdit(tag, name, "\"" + xmlescape::EscapeAttribute(value) + "\"");
    std::size_t pos = edit.pos;
    std::size_t remove = edit.remove;
    const std::string& insert = edit.insert;
    bool found = edit.found;
    // The start tag must keep its end and stay empty or not: in a tag such
    // as <a b c/> (not empty, the '/' follows an attribute name) a value
    // before the "/>" would make it empty, so the attribute goes before the
    // '>' there; a tag that cannot keep its shape is left alone.
    bool empty = IsEmptyElement(n);
    if (!KeepsShape(tag, pos, remove, insert, empty)) {
        if (found || empty || !KeepsShape(tag, tag.size() - 1, 0, insert, empty))
            return false;
        pos = tag.size() - 1;
    }
    if (!Splice(start + pos, remove, insert))
        return false;
    std::ptrdiff_t delta =
        static_cast<std::ptrdiff_t>(insert.size()) - static_cast<std::ptrdiff_t>(remove);
    SetGeometry(n, static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(Length(n)) + delta),
                static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(StartTag(n)) + delta));
    GrowLengths(Parent(n), delta);
    return true;
}

// Where a new element's text goes and what surrounds it: after the element
// at `at` (past the whitespace that ends its line), or before it; without
// one, at the end or the start of the parent's content. An empty parent
// <p/> is opened up into <p>, CR LF, the element, CR LF, </p>; a parent
// with an end tag but no content gets a CR LF in front of the element.
XmlDocument::ElementPlacement XmlDocument::PlaceElement(std::uint32_t parent, std::uint32_t at,
                                                        bool before,
                                                        const std::string& element) const
{
    ElementPlacement place;
    if (at != 0) {
        place.pos = before ? Start(at) : SkipWhitespaceBeforeMarkup(End(at));
        place.insert = element + "\r\n";
        return place;
    }
    if (IsEmptyElement(parent)) {
        place.pos = Start(parent) + StartTag(parent) - 2;
        place.remove = 2;
        place.insert = ">\r\n" + element + "\r\n</" + TagName(parent) + ">";
        place.elementOffset = 3;
        return place;
    }
    std::size_t contentStart = parent == 0 ? 0 : Start(parent) + StartTag(parent);
    std::size_t contentEnd = parent == 0 ? m_text.Length() : End(parent) - EndTag(parent);
    place.pos = SkipWhitespaceBeforeMarkup(before ? contentStart : contentEnd);
    place.insert = element + "\r\n";
    if (parent != 0 && HasFlag(parent, kHasEndTag) && contentStart == contentEnd) {
        place.insert = "\r\n" + place.insert;
        place.elementOffset = 2;
    }
    return place;
}

bool XmlDocument::AddElement(std::string_view name, std::string_view value, int options)
{
    bool asChild = (options & CXmlDoc::kAddAsChild) != 0;
    bool before = (options & CXmlDoc::kAddInsertBefore) != 0;
    if (!IsElementName(name) || (asChild && m_main == 0))
        return false;
    std::uint32_t parent = asChild ? m_main : m_parent;
    std::uint32_t at = asChild ? m_child : m_main;

    std::string element = "<" + std::string(name);
    element +=
        value.empty() ? "/>" : ">" + xmlescape::EscapeText(value) + "</" + std::string(name) + ">";
    ElementPlacement place = PlaceElement(parent, at, before, element);
    if (!Splice(place.pos, place.remove, place.insert))
        return false;

    std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(place.insert.size()) -
                           static_cast<std::ptrdiff_t>(place.remove);
    if (place.remove != 0) {
        // The parent's "/>" became ">" and it gained an end tag.
        OpenEmptyTag(parent, StartTag(parent) - 1);
    }
    CoverInsertion(parent, place.pos, place.insert.size(), delta);

    // A record of an edit has its links explicit from the start.
    std::uint32_t n =
        m_index.Append(static_cast<std::uint32_t>(m_text.Physical(place.pos + place.elementOffset)),
                       parent, kExplicit | (value.empty() ? 0 : kHasEndTag), 1);
    m_links[n] = Links{};
    SetGeometry(n, static_cast<std::uint32_t>(element.size()),
                static_cast<std::uint32_t>(value.empty() ? element.size() : name.size() + 2));

    if (at != 0 && before)
        LinkBefore(at, n);
    else if (at != 0)
        LinkAfter(at, n);
    else if (before && FirstChild(parent) != 0)
        LinkBefore(FirstChild(parent), n);
    else
        LinkLast(parent, n);

    if (asChild) {
        m_child = n;
    } else {
        m_main = n;
        m_child = 0;
    }
    return true;
}

bool XmlDocument::DeleteElement(std::uint32_t n)
{
    std::size_t from = Start(n);
    std::size_t to = SkipWhitespaceBeforeMarkup(End(n));
    if (!Splice(from, to - from, {}))
        return false;
    ShrinkOverRemoval(Parent(n), from, to);
    Unlink(n);
    FreeSubtree(n);
    return true;
}

bool XmlDocument::DeleteCurrent()
{
    if (m_main == 0)
        return false;
    std::uint32_t previous = PreviousSibling(m_main);
    if (!DeleteElement(m_main))
        return false;
    m_main = previous;
    m_child = 0;
    return true;
}

bool XmlDocument::DeleteCurrentChild()
{
    if (m_child == 0)
        return false;
    std::uint32_t previous = PreviousSibling(m_child);
    if (!DeleteElement(m_child))
        return false;
    m_child = previous;
    return true;
}

// ---------------------------------------------------------------- files

bool XmlDocument::LoadFile(const std::string& path)
{
    sys::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        m_diagnostic = ErrorText(errno);
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        m_diagnostic = ErrorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
        return false;
    }
    // The size as seeking to the end tells it, which also holds for devices.
    off_t size = ::lseek(file.Get(), 0, SEEK_END);
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxText) {
        m_diagnostic = ErrorText(size < 0 ? errno : EFBIG);
        return false;
    }
    if (::lseek(file.Get(), 0, SEEK_SET) != 0) {
        m_diagnostic = ErrorText(errno);
        return false;
    }
    // Read straight into a new buffer; the document stays as it was until
    // every byte is in.
    XmlTextBuffer text;
    char* place = text.AssignForOverwrite(static_cast<std::size_t>(size));
    if (!ReadExactly(file.Get(), place, static_cast<std::size_t>(size))) {
        m_diagnostic = ErrorText(errno);
        return false;
    }
    file.Reset();

    std::string scratch;
    std::string_view bytes = text.View(0, text.Length(), scratch);
    if (xmlscan::IsUtf8Encoding(xmlscan::DeclaredEncoding(bytes)))
        text.Assign(cp936::FromUtf8(bytes));
    m_text = std::move(text);
    std::string prefix = std::to_string(size) + " bytes";
    m_diagnostic = prefix;
    return Parse(prefix);
}

bool XmlDocument::SaveFile(const std::string& path)
{
    // The text in one piece, by moving the gap to the nearer end.
    std::size_t length = m_text.Length();
    MoveGapTo(m_text.GapStart() < length - m_text.GapStart() ? 0 : length);
    std::string scratch;
    std::string_view text = m_text.View(0, m_text.Length(), scratch);
    std::string converted;
    std::string_view bytes = text;
    if (!text.empty() && xmlscan::IsUtf8Encoding(xmlscan::DeclaredEncoding(text))) {
        converted = ToUtf8ForFile(text);
        bytes = converted;
    }
    errno = 0;
    if (!sys::WriteFileAtomically(path, bytes)) {
        m_diagnostic = ErrorText(errno);
        return false;
    }
    m_diagnostic = std::to_string(bytes.size()) + " bytes";
    return true;
}
