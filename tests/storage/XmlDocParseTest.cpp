/*
 * Checks what ParseText makes of good and broken markup: its result, the diagnostic and the
 * records of the index. A table covers the messages, and single tests cover record layout, how
 * unended elements are rearranged, parsing again, very long tags and large indexes. Record 0 is
 * the document and elements are numbered from 1 in the order of their start tags. Malformed text
 * is kept and indexed as well, so most tests go on to use the cursor after a failed parse.
 */
#include "client/storage/CXmlDoc.h"
#include "client/storage/XmlElementIndex.h"
#include "tests/storage/XmlDocIndexSnapshot.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct ParseCase
{
    // A plain C string, so a case cannot contain a 0 byte: both the parse and the length check
    // would stop there.
    const char* text;
    bool wellFormed;
    const char* diagnostic;
};

// Offsets count bytes from 0 and point at the '<' of the markup, except that a mismatched end tag
// is given by its '/': in "<a><b></a>" that tag begins at 6 and the message says 7. The check for
// a single root comes last and replaces an earlier message, so "</x>" reports the missing root and
// "<a><b>" a sibling.
const ParseCase kParseCases[] = {
    {"", false, "Empty document"},
    {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n", false, "No root element"},
    {"<a/><b/>", false, "Root element has sibling"},
    {"<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
    {"<a>", false, "Element 'a' at offset 0 not ended"},
    {"</x>", false, "No root element"},
    {"<r></x></r>", false, "No start tag for end tag 'x' at offset 3"},
    {"<a b=\">\"></a>", true, ""},
    {"<a b='>'/>", true, ""},
    {"<a b=c/>", false, "Element 'a' at offset 0 not ended"},
    {"<a b = \"/>\" />", true, ""},
    {"<a \"x>y\"></a>", true, ""}, // a quote not after = opens no value
    {"<a><!-- <b> --><![CDATA[<c>]]><?p <d>?></a>", true, ""},
    {"<a><1/></a>", false, "Incorrect tag name character at offset 3"},
    {"<a>< b/></a>", false, "Incorrect tag name character at offset 3"},
    {"<a><!x></a>", false, "Incorrect ! tag at offset 3"},
    {"<a><!-x></a>", false, "Incorrect comment tag at offset 3"},
    {"<a><![x></a>", false, "Incorrect tag at offset 3"},
    {"<a><!-- x</a>", false, "Comment at offset 3 unterminated"},
    {"<a><![CDATA[ x</a>", false, "CDATA Section at offset 3 unterminated"},
    {"<a><?p x</a>", false, "Processing instruction at offset 3 unterminated"},
    {"<r><a b=\"1></r>", false, "Element tag at offset 3 unterminated"},
    {"<a></a", false, "Element end tag at offset 3 unterminated"},
    {"<r/><!DOCTYPE r", false, "Doctype at offset 4 unterminated"},
    {"<r/><", false, "tag at offset 4 unterminated"},
    {"<r/><!", false, "tag at offset 4 unterminated"},
    {"<r/><!-", false, "tag at offset 4 unterminated"},
    {"<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ATTLIST a x CDATA \"v>\"><!ENTITY e 'x>'>]><a/>", true,
     ""},
    {"<!DOCTYPE a SYSTEM \"a>b.dtd\"><a/>", true, ""},
    {" \r\n<a/>\r\n", true, ""},
    {"<a>x &amp; y</a>", true, ""},
    {"<a><b><c/></a>", false, "End tag 'a' at offset 11 does not match start tag 'b' at offset 3"},
    {"<a><b>", false, "Root element has sibling"},
    {"<r><a/><b/><c>", false, "Root element has sibling"}, // all four end on the top level
    {"<r><a/><b/><c><d/><e/></r>", false,
     "End tag 'r' at offset 23 does not match start tag 'c' at offset 11"},
    {"<a></a >", true, ""},
    // Two-byte characters: the trail bytes 0x5C and 0x7C are no markup, and
    // a lead byte in front of '<' or a quote does not hide it.
    {"<a t=\"\xB1\x5C\">\xC4\x7C</a>", true, ""},
    {"<a>\x81</a>", true, ""},
    {"<a t=\"\x81\"/>", true, ""},
    {"<\xD6\xD0 \xCE\xC4=\"1\"></\xD6\xD0>", true, ""},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ParseCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseTable : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTable, ResultAndDiagnostic)
{
    const ParseCase& c = GetParam();
    CXmlDoc doc;
    EXPECT_EQ(doc.ParseText(c.text), c.wellFormed) << c.text;
    EXPECT_EQ(doc.GetDiagnostic(), c.diagnostic) << c.text;
    // The text must come back unchanged for malformed cases too.
    EXPECT_EQ(doc.GetText(), c.text);
    EXPECT_EQ(doc.GetRecord(0).length, std::string(c.text).size());
    std::string problem;
    // Only the link check is wanted here, so the list itself is dropped. The links must be sound
    // even where parsing failed.
    SnapshotIndex(doc, problem);
    EXPECT_EQ(problem, "") << c.text;
}

INSTANTIATE_TEST_SUITE_P(XmlDoc, ParseTable, ::testing::ValuesIn(kParseCases));

TEST(XmlDocParse, NewDocumentIsEmpty)
{
    CXmlDoc doc;
    EXPECT_EQ(doc.GetDiagnostic(), "Empty document");
    // The document record exists before anything is parsed.
    EXPECT_EQ(doc.GetRecordsInUse(), 1u);
    EXPECT_FALSE(doc.FindNext());
    EXPECT_FALSE(doc.FindNextChild());
    EXPECT_EQ(doc.GetText(), "");
}

TEST(XmlDocParse, RecordLayoutOfNestedElements)
{
    CXmlDoc doc;
    // By offset: r starts at 0, a at 5, b at 17 and the end tag of r at 27, which with its 4 bytes
    // gives 31. The line breaks between them belong to r and get no record.
    ASSERT_TRUE(doc.ParseText("<r>\r\n<a x=\"1\"/>\r\n<b>t</b>\r\n</r>"));
    ASSERT_EQ(doc.GetRecordsInUse(), 4u);
    XmlElementRecord r = doc.GetRecord(1);
    EXPECT_EQ(r.start, 0u);
    EXPECT_EQ(r.length, 31u);
    EXPECT_EQ(xmlrec::StartTagLength(r.tagLengths), 3u);
    EXPECT_EQ(xmlrec::EndTagLength(r.tagLengths), 4u);
    // The low bits of flags hold the nesting level, 1 for the root and 2 for its children; the
    // rest are marks.
    EXPECT_EQ(r.flags, 1u | xmlrec::kFirstChild);
    EXPECT_EQ(r.parent, 0u);
    EXPECT_EQ(r.firstChild, 2u);
    EXPECT_EQ(r.prevSibling, 1u); // first child: the parent's last child

    XmlElementRecord a = doc.GetRecord(2);
    EXPECT_EQ(a.start, 5u);
    EXPECT_EQ(a.length, 10u);
    // A self-closing element is all start tag: its length equals the start tag length and the end
    // tag length is 0.
    EXPECT_EQ(a.tagLengths, xmlrec::PackTagLengths(10, 0));
    EXPECT_EQ(a.flags, 2u | xmlrec::kFirstChild);
    EXPECT_EQ(a.nextSibling, 3u);
    // The first child's previous link leads to the last child, here b, so the end of the list is
    // reached without a walk.
    EXPECT_EQ(a.prevSibling, 3u);

    XmlElementRecord b = doc.GetRecord(3);
    EXPECT_EQ(b.start, 17u);
    EXPECT_EQ(b.length, 8u);
    EXPECT_EQ(b.tagLengths, xmlrec::PackTagLengths(3, 4));
    EXPECT_EQ(b.flags, 2u);
    EXPECT_EQ(b.parent, 1u);
    // 0 ends the list. It cannot be mistaken for a sibling, since record 0 is the document.
    EXPECT_EQ(b.nextSibling, 0u);
    EXPECT_EQ(b.prevSibling, 2u);

    XmlElementRecord d = doc.GetRecord(0);
    EXPECT_EQ(d.firstChild, 1u);
    EXPECT_EQ(d.flags, 0u);
}

TEST(XmlDocParse, MismatchedEndTagLeavesInnerElementUnendedAndEmpty)
{
    CXmlDoc doc;
    doc.ParseText("<a><b></a>");
    XmlElementRecord a = doc.GetRecord(1);
    XmlElementRecord b = doc.GetRecord(2);
    EXPECT_EQ(a.length, 10u);
    EXPECT_EQ(xmlrec::EndTagLength(a.tagLengths), 4u);
    EXPECT_EQ(a.firstChild, 2u);
    // With no end tag of its own, b shrinks to its 3-byte start tag, and "</a>" counts wholly
    // towards a.
    EXPECT_EQ(b.length, 3u);
    EXPECT_EQ(xmlrec::EndTagLength(b.tagLengths), 0u);
    EXPECT_NE(b.flags & xmlrec::kUnended, 0u);
    EXPECT_NE(b.flags & xmlrec::kErrorInside, 0u); // b was the innermost open element
    EXPECT_EQ(a.flags & xmlrec::kErrorInside, 0u);
    // Record 0 carries the verdict on the whole document, while kErrorInside shows where the
    // problem was met.
    EXPECT_NE(doc.GetRecord(0).flags & xmlrec::kDocumentError, 0u);
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_TRUE(doc.FindNextChild("b"));
    EXPECT_EQ(doc.ReadChildText(), "");
}

TEST(XmlDocParse, ChildrenOfAnUnendedElementMoveUpInOrder)
{
    // b is never ended: c and d become siblings that follow it inside a,
    // one level up, and their own children keep their places.
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText("<a><b><c><e/></c><d/></a>"));
    ASSERT_TRUE(doc.FindNext("a"));
    std::string names;
    while (doc.FindNextChild())
        names += doc.GetChildTagName();
    EXPECT_EQ(names, "bcd");
    // The loop above ran the child cursor past the last child, so the level is started again
    // before searching for c.
    doc.RewindLevel();
    ASSERT_TRUE(doc.FindNext("a"));
    ASSERT_TRUE(doc.FindNextChild("c"));
    XmlElementRecord c = doc.GetRecord(doc.GetChildPos());
    // c was read at level 3, inside b. Moving up has to lower its level to 2 and that of e below
    // from 4 to 3, and c is not a first child because b precedes it.
    EXPECT_EQ(c.flags & xmlrec::kLevelMask, 2u);
    EXPECT_EQ(c.flags & xmlrec::kFirstChild, 0u);
    // With a child selected, Descend makes that child the main element, so the next search runs
    // among the children of c.
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.FindNextChild("e"));
    XmlElementRecord e = doc.GetRecord(doc.GetChildPos());
    EXPECT_EQ(e.flags & xmlrec::kLevelMask, 3u);
    std::string problem;
    SnapshotIndex(doc, problem);
    EXPECT_EQ(problem, "");
}

TEST(XmlDocParse, EveryOpenElementIsClosedAtTheEndInnermostFirst)
{
    // Deep nesting that is never ended ends up flat at the top level, and
    // the root check then replaces the walk's message.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<e>";
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText(text));
    EXPECT_EQ(doc.GetDiagnostic(), "Root element has sibling");
    int count = 0;
    // The loop never descends, so reaching all 2000 shows that they are siblings.
    while (doc.FindNext("e")) {
        EXPECT_EQ(doc.GetRecord(doc.GetMainPos()).flags & xmlrec::kLevelMask, 1u);
        ++count;
    }
    EXPECT_EQ(count, 2000);
}

TEST(XmlDocParse, OnlyTheFirstMessageIsKeptButEveryErrorIsMarked)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText("<r><a><!x></a><b></x></b></r>"));
    // The stray end tag of x at offset 17 is the second error: it leaves its mark on b but not its
    // message.
    EXPECT_EQ(doc.GetDiagnostic(), "Incorrect ! tag at offset 6");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    EXPECT_NE(doc.GetRecord(doc.GetChildPos()).flags & xmlrec::kErrorInside, 0u);
    ASSERT_TRUE(doc.FindNextChild("b"));
    EXPECT_NE(doc.GetRecord(doc.GetChildPos()).flags & xmlrec::kErrorInside, 0u);
    // The mark stays on the innermost open element and is not passed up to the ones around it.
    EXPECT_EQ(doc.GetRecord(doc.GetMainPos()).flags & xmlrec::kErrorInside, 0u);
}

TEST(XmlDocParse, ErrorOutsideEveryElementMarksTheDocumentRecord)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText("<!x><r/>"));
    EXPECT_EQ(doc.GetDiagnostic(), "Incorrect ! tag at offset 0");
    // No element is open at offset 0, so the document record takes the mark that an open element
    // would get.
    EXPECT_NE(doc.GetRecord(0).flags & xmlrec::kErrorInside, 0u);
    EXPECT_NE(doc.GetRecord(0).flags & xmlrec::kDocumentError, 0u);
}

TEST(XmlDocParse, ReparseStartsFromScratch)
{
    CXmlDoc doc;
    doc.ParseText("<a><b/><c/></a>");
    ASSERT_TRUE(doc.FindNext("a"));
    ASSERT_TRUE(doc.FindNextChild("c"));
    EXPECT_TRUE(doc.ParseText("<x/>"));
    EXPECT_EQ(doc.GetDiagnostic(), "");
    EXPECT_EQ(doc.GetMainPos(), 0u);
    EXPECT_EQ(doc.GetChildPos(), 0u);
    EXPECT_EQ(doc.GetParentPos(), 0u);
    // The document and x. The records of the earlier text are gone, not put on the free list.
    EXPECT_EQ(doc.GetRecordsInUse(), 2u);
    EXPECT_EQ(doc.GetFreeRecordHead(), 0u);
}

TEST(XmlDocParse, BadMarkupIsSkippedUpToTheNextTag)
{
    // "<1" is skipped up to the next '<' (not past it), so <b/> is still found.
    CXmlDoc doc;
    doc.ParseText("<a><1 <b/></a>");
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_TRUE(doc.FindNextChild("b"));
}

TEST(XmlDocParse, LongTagsKeepTheirTrueLengths)
{
    // An end tag longer than the 10-bit field and a start tag longer than
    // the 22-bit one: the lengths stay exact, so edits stay in place.
    std::string endTag = "</a" + std::string(2000, ' ') + ">";
    // 5,242,880 bytes, where 22 bits reach only 4,194,303.
    std::string bigValue(5u << 20, 'v');
    std::string text = "<r><a>x" + endTag + "<b v=\"" + bigValue + "\"/></r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseText(text));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_EQ(doc.ReadText(), "x");
    EXPECT_TRUE(doc.WriteText("yz"));
    ASSERT_TRUE(doc.FindNext("b"));
    EXPECT_EQ(doc.ReadAttribute("v").size(), bigValue.size());
    // The new attribute goes in just before "/>", so a length cut to the field's limit would place
    // it in the middle of the value.
    EXPECT_TRUE(doc.WriteAttribute("w", "1"));
    EXPECT_EQ(doc.GetText(), "<r><a>yz" + endTag + "<b v=\"" + bigValue + "\" w=\"1\"/></r>");

    CXmlDoc fresh;
    fresh.ParseText(doc.GetText());
    std::string p1, p2;
    EXPECT_EQ(SnapshotIndex(doc, p1), SnapshotIndex(fresh, p2));
    EXPECT_EQ(p1, "");
}

// ParseText copies the text while it reads it, and the walk jumps over
// long comments, sections and text. A text in the buffer already (a file's)
// is parsed without that copy: both give the same text, diagnostic and
// index, for texts cut anywhere.
TEST(XmlDocParse, TheTextIsCopiedWholeWhereverTheWalkJumps)
{
    // The declaration has to name GB2312, or LoadFile would convert the file and change the GBK
    // bytes further down. Cuts inside the declaration leave only ASCII, which is the same either
    // way.
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
    for (int i = 0; i < 30; ++i)
        text += "<ITEM user=\"u" + std::to_string(i) + "\" note=\"a > b\"/>\r\n";
    // The first dash becomes a space, so the comment is a long run of dashes with no "-->" before
    // the real end. The section after it is full of '<' that start no tag, and the text after that
    // holds quotes that open no value.
    text += "<!--" + std::string(3000, '-').replace(0, 1, " ") + " -->\r\n";
    text += "<![CDATA[" + std::string(2500, '<') + "]]>\r\n";
    text += "<b>" + std::string(5000, 'x') + "\"'</b>\r\n";
    for (int i = 0; i < 30; ++i)
        text += "<ITEM a='" + std::to_string(i) + "' b=\"\xD5\xFD\"/>\r\n";
    text += "</record>\r\n";
    const std::string path = ::testing::TempDir() + "xmldoc-copied-whole.xml";
    // Every byte position up to 200 covers the declaration, the root tag and the first items.
    // After that, steps of 97 do not divide evenly into the lines, so the cuts keep falling at
    // different places within them.
    for (std::size_t cut = 0; cut <= text.size(); cut += cut < 200 ? 1 : 97) {
        std::string piece = text.substr(0, cut);
        CXmlDoc parsed;
        bool wellFormed = parsed.ParseText(piece);
        ASSERT_EQ(parsed.GetText(), piece) << "cut at " << cut;
        {
            // The inner block closes the stream, so all bytes are in the file before LoadFile
            // reads it. Binary mode keeps CR LF as written.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << piece;
        }
        CXmlDoc loaded;
        ASSERT_EQ(loaded.LoadFile(path), wellFormed) << "cut at " << cut;
        // LoadFile puts the byte count in front of the parse message: a cut at 0 gives "0 bytes,
        // Empty document".
        std::string fileDiagnostic = std::to_string(cut) + " bytes";
        if (!parsed.GetDiagnostic().empty())
            fileDiagnostic += ", " + parsed.GetDiagnostic();
        EXPECT_EQ(loaded.GetDiagnostic(), fileDiagnostic) << "cut at " << cut;
        std::string p1, p2;
        ASSERT_EQ(SnapshotIndex(parsed, p1), SnapshotIndex(loaded, p2)) << "cut at " << cut;
        EXPECT_EQ(p1, "");
    }
    std::remove(path.c_str());
}

TEST(XmlDocParse, IndexGrowsInBlocks)
{
    // Far more elements than the reserve of (length / 64) + 8 records.
    std::string text = "<r>";
    // The text is 280,007 bytes long, which reserves 4375 + 8 = 4383 records for the 70,002
    // needed.
    for (int i = 0; i < 70000; ++i)
        text += "<e/>";
    text += "</r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseText(text));
    EXPECT_EQ(doc.GetRecordsInUse(), 70002u);
    EXPECT_GE(doc.GetIndexBytes(), 70002u * XmlElementIndex::kRecordBytes);
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Descend());
    int count = 0;
    std::uint32_t last = 0;
    while (doc.FindNext("e")) {
        last = doc.GetMainPos();
        ++count;
    }
    EXPECT_EQ(count, 70000);
    // 70001 is 65536 + 4465, so the walk has crossed from the first block into the second.
    EXPECT_EQ(last, 70001u); // block 1, slot 4465
    // "<r>" takes 3 bytes and each of the 69,999 elements before this one takes 4.
    EXPECT_EQ(doc.GetRecord(last).start, 3u + 69999u * 4u);
}

} // namespace
