#pragma once

#include <cstdint>

// One indexed element of a CXmlDoc as the index describes it: 32 bytes,
// all fields 32-bit, in this order. The index stores less and derives the
// rest (see XmlElementIndex); this is the whole record it gives for
// inspection. Use XmlElementRecord{} for zeroes. Record numbers select a
// block in the high 16 bits and a slot in the low 16 bits; record 0 is the
// document itself.
struct XmlElementRecord
{
    std::uint32_t start;       // offset of the element's '<' in the document text
    std::uint32_t length;      // '<' through the end tag's '>' (start tag alone when none)
    std::uint32_t tagLengths;  // start-tag length low 22 bits, end-tag length high 10 bits
    std::uint32_t flags;       // nesting level low 16 bits, then the flag bits below
    std::uint32_t parent;      // parent record (0 = the document)
    std::uint32_t firstChild;  // first child element, 0 if none
    std::uint32_t nextSibling; // next sibling, 0 for the last; chains free records when deleted
    std::uint32_t prevSibling; // previous sibling; in a first child: the parent's last child
};
static_assert(sizeof(XmlElementRecord) == 32, "an index record is 32 bytes");

namespace xmlrec {

constexpr std::uint32_t kLevelMask = 0xFFFF;
constexpr std::uint32_t kDeleted = 1u << 16;
constexpr std::uint32_t kFirstChild = 1u << 17;
constexpr std::uint32_t kUnended = 1u << 18;       // start tag without end tag
constexpr std::uint32_t kErrorInside = 1u << 19;   // a parse error lies inside this element
constexpr std::uint32_t kDocumentError = 1u << 20; // record 0 only: the last parse met an error

constexpr std::uint32_t kStartTagMask = (1u << 22) - 1;
constexpr std::uint32_t kEndTagMax = (1u << 10) - 1;

constexpr std::uint32_t kBlockBits = 16;
constexpr std::uint32_t kBlockRecords = 1u << kBlockBits; // 65,536 records per block

constexpr std::uint32_t StartTagLength(std::uint32_t tagLengths)
{
    return tagLengths & kStartTagMask;
}
constexpr std::uint32_t EndTagLength(std::uint32_t tagLengths)
{
    return tagLengths >> 22;
}
constexpr std::uint32_t PackTagLengths(std::uint32_t startTag, std::uint32_t endTag)
{
    return (startTag & kStartTagMask) | (endTag << 22);
}

} // namespace xmlrec
