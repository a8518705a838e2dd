/*
 * Runs edits on a CXmlDoc and checks two things after them: the exact text, and that the patched
 * index matches the index of a fresh parse of that text. The table cases go through RunStep one
 * step at a time, while the later tests drive the cursor directly to reach every element of a
 * small tree, field limits, very wide parents and odd end tags. Edits act at the cursor, which has
 * a main element and a child position below it, so each script must place the cursor first. A
 * snapshot comparison catches stale offsets, lengths or links that the text alone would not show.
 */
#include "client/storage/CXmlDoc.h"
#include "tests/storage/XmlDocIndexSnapshot.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One step of an edit script and the result it must give.
enum class Op
{
    FindNext,
    FindNextChild,
    Descend,
    Ascend,
    Rewind,
    Append,
    // Goes through the integer overload: `b` is converted with std::stoi, so a step of this kind
    // must give a numeric `b`; the default "" would throw.
    AppendInt,
    Insert,
    AppendChild,
    WriteText,
    // Here `a` is the text itself, not a name; the target is whatever element the child position
    // is on, so a FindNextChild step has to come first.
    WriteChildText,
    WriteAttribute,
    WriteAttributeInt,
    DeleteCurrent,
    DeleteCurrentChild,
};

// The meaning of `a` and `b` depends on `op`: a name and a text for the append and insert steps, a
// name and a value for attributes, the text alone in `a` for the text steps. Steps without
// operands ignore both.
struct Step
{
    Op op;
    // Left empty for a find, it matches an element of any name, which is how cases reach the root
    // with a bare {Op::FindNext}.
    const char* a = "";
    const char* b = "";
    // The result the step must return. Steps that have to be refused set it to false, and must
    // then spell out `a` and `b` as well, since aggregate initialisation goes by position.
    bool result = true;
};

bool RunStep(CXmlDoc& doc, const Step& s)
{
    switch (s.op) {
    case Op::FindNext:
        return doc.FindNext(s.a);
    case Op::FindNextChild:
        return doc.FindNextChild(s.a);
    case Op::Descend:
        return doc.Descend();
    case Op::Ascend:
        return doc.Ascend();
    case Op::Rewind:
        // RewindLevel gives nothing to compare here, so the step reports success and matches the
        // default expected result.
        doc.RewindLevel();
        return true;
    case Op::Append:
        return doc.AppendElement(s.a, s.b);
    case Op::AppendInt:
        return doc.AppendElement(s.a, std::stoi(s.b));
    case Op::Insert:
        return doc.InsertElement(s.a, s.b);
    case Op::AppendChild:
        return doc.AppendChildElement(s.a, s.b);
    case Op::WriteText:
        return doc.WriteText(s.a);
    case Op::WriteChildText:
        return doc.WriteText(s.a, CXmlDoc::Position::Child);
    case Op::WriteAttribute:
        return doc.WriteAttribute(s.a, s.b);
    case Op::WriteAttributeInt:
        return doc.WriteAttribute(s.a, std::stoi(s.b));
    case Op::DeleteCurrent:
        return doc.DeleteCurrent();
    case Op::DeleteCurrentChild:
        return doc.DeleteCurrentChild();
    }
    // Reached only for a value that is none of the enumerators; each case above returns.
    return false;
}

// One table row: start text, script and exact resulting bytes. The name also becomes part of the
// test's name, so it must be unique in the table and hold only letters, digits and underscores, as
// GoogleTest demands.
struct EditCase
{
    const char* name;
    const char* text;
    std::vector<Step> steps;
    const char* expected;
};

const char* const kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
// Three siblings, each on a line of its own, so that cases can edit at the first, middle and last
// place and show which line break goes with an element.
const char* const kThree = "<r>\r\n<a/>\r\n<b/>\r\n<c/>\r\n</r>";

// The expected texts fix the layout rules. A new element brings a line break after it, and an
// element without content also gets one after its start tag: <CONFIG/> with A and B added becomes
// <CONFIG>, <A/>, <B/> and </CONFIG> on four lines. Existing text gets no break before the child,
// so <p>t</p> gives <p>t<c/>. Deletion takes the element's own line break along but keeps other
// text. In DeleteChildren the third deletion needs no find: with b and c gone the child position
// has fallen back to a, and the fourth deletion finds nothing left.
const EditCase kEditCases[] = {
    {"AppendToEmptyDocument", "", {{Op::Append, "CONFIG"}}, "<CONFIG/>\r\n"},
    {"AppendAfterDeclaration",
     kDecl,
     {{Op::Append, "CONFIG"}},
     "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CONFIG/>\r\n"},
    {"TwoChildrenOfAnEmptyElement",
     "<CONFIG/>",
     {{Op::FindNext, "CONFIG"}, {Op::AppendChild, "A"}, {Op::AppendChild, "B"}},
     "<CONFIG>\r\n<A/>\r\n<B/>\r\n</CONFIG>"},
    {"DescendAndAppendTwo",
     "<CONFIG/>\r\n",
     {{Op::FindNext, "CONFIG"}, {Op::Descend}, {Op::Append, "A", "5"}, {Op::AppendInt, "B", "0"}},
     "<CONFIG>\r\n<A>5</A>\r\n<B>0</B>\r\n</CONFIG>\r\n"},
    {"ChildOfEmptyElementWithAttributes",
     "<p a=\"1\" />",
     {{Op::FindNext, "p"}, {Op::AppendChild, "c"}},
     "<p a=\"1\" >\r\n<c/>\r\n</p>"},
    {"ChildOfElementWithoutContent",
     "<p></p>",
     {{Op::FindNext, "p"}, {Op::AppendChild, "c"}},
     "<p>\r\n<c/>\r\n</p>"},
    {"ChildOfElementWithTextContent",
     "<p>t</p>",
     {{Op::FindNext, "p"}, {Op::AppendChild, "c"}},
     "<p>t<c/>\r\n</p>"},
    {"AppendAfterMainSkipsItsLineBreak",
     kThree,
     {{Op::FindNext, "r"}, {Op::Descend}, {Op::FindNext, "a"}, {Op::Append, "n"}},
     "<r>\r\n<a/>\r\n<n/>\r\n<b/>\r\n<c/>\r\n</r>"},
    {"AppendAtEndOfLevel",
     kThree,
     {{Op::FindNext, "r"}, {Op::Descend}, {Op::Append, "n"}},
     "<r>\r\n<a/>\r\n<b/>\r\n<c/>\r\n<n/>\r\n</r>"},
    {"FailedFindKeepsTheCursorForAppend",
     kThree,
     {{Op::FindNext, "r"},
      {Op::Descend},
      {Op::FindNext, "a"},
      {Op::FindNext, "zz", "", false},
      {Op::Append, "n"}},
     "<r>\r\n<a/>\r\n<n/>\r\n<b/>\r\n<c/>\r\n</r>"},
    {"InsertBeforeMain",
     kThree,
     {{Op::FindNext, "r"}, {Op::Descend}, {Op::FindNext, "b"}, {Op::Insert, "n"}},
     "<r>\r\n<a/>\r\n<n/>\r\n<b/>\r\n<c/>\r\n</r>"},
    {"InsertAtStartOfLevel",
     "<record>\r\n<ITEM a=\"1\"/>\r\n</record>\r\n",
     {{Op::FindNext, "record"},
      {Op::Descend},
      {Op::Insert, "ITEM"},
      {Op::WriteAttribute, "user", "u"},
      {Op::WriteAttribute, "end_time", ""}},
     "<record>\r\n<ITEM user=\"u\" end_time=\"\"/>\r\n<ITEM a=\"1\"/>\r\n</record>\r\n"},
    {"InsertAtTopLevelGoesToTheStart", "<r/>", {{Op::Insert, "x"}}, "<x/>\r\n<r/>"},
    {"AppendChildAfterChildPosition",
     kThree,
     {{Op::FindNext, "r"}, {Op::FindNextChild, "a"}, {Op::AppendChild, "n", "v"}},
     "<r>\r\n<a/>\r\n<n>v</n>\r\n<b/>\r\n<c/>\r\n</r>"},
    {"DeleteMiddleLine",
     kThree,
     {{Op::FindNext, "r"},
      {Op::Descend},
      {Op::FindNext, "b"},
      {Op::DeleteCurrent},
      {Op::FindNext, "c"}},
     "<r>\r\n<a/>\r\n<c/>\r\n</r>"},
    {"DeleteFirstThenFindContinues",
     kThree,
     {{Op::FindNext, "r"},
      {Op::Descend},
      {Op::FindNext, "a"},
      {Op::DeleteCurrent},
      {Op::FindNext, "b"}},
     "<r>\r\n<b/>\r\n<c/>\r\n</r>"},
    {"DeleteOnlyChild",
     "<r>\r\n<a><x/></a>\r\n</r>",
     {{Op::FindNext, "r"}, {Op::Descend}, {Op::FindNext, "a"}, {Op::DeleteCurrent}},
     "<r>\r\n</r>"},
    {"DeleteKeepsFollowingText",
     "<r><a/> t</r>",
     {{Op::FindNext, "r"}, {Op::FindNextChild, "a"}, {Op::DeleteCurrentChild}},
     "<r> t</r>"},
    {"DeleteChildren",
     kThree,
     {{Op::FindNext, "r"},
      {Op::FindNextChild, "b"},
      {Op::DeleteCurrentChild},
      {Op::FindNextChild, "c"},
      {Op::DeleteCurrentChild},
      {Op::DeleteCurrentChild},
      {Op::DeleteCurrentChild, "", "", false}},
     "<r>\r\n</r>"},
    {"DeleteRoot", "<r/>\r\n", {{Op::FindNext}, {Op::DeleteCurrent}}, ""},
    {"WriteTextEscapes",
     "<X/>",
     {{Op::FindNext, "X"}, {Op::WriteText, "a<b&c"}},
     "<X>a&lt;b&amp;c</X>"},
    {"WriteTextKeepsQuotes",
     "<X/>",
     {{Op::FindNext, "X"}, {Op::WriteText, "say \"hi\" 'x' >"}},
     "<X>say \"hi\" 'x' &gt;</X>"},
    {"WriteEmptyText", "<e/>", {{Op::FindNext}, {Op::WriteText, ""}}, "<e></e>"},
    {"WriteTextReplacesAllContent",
     "<e>a<!--c--><![CDATA[x]]>b</e>",
     {{Op::FindNext}, {Op::WriteText, "new"}},
     "<e>new</e>"},
    {"WriteTextRefusesParent",
     "<e><c/></e>",
     {{Op::FindNext}, {Op::WriteText, "x", "", false}},
     "<e><c/></e>"},
    {"WriteChildText",
     "<r>\r\n<Autoconnect>0</Autoconnect>\r\n</r>",
     {{Op::FindNext}, {Op::FindNextChild, "Autoconnect"}, {Op::WriteChildText, "1"}},
     "<r>\r\n<Autoconnect>1</Autoconnect>\r\n</r>"},
    {"WriteTextWithoutElement", "<e/>", {{Op::WriteText, "x", "", false}}, "<e/>"},
    {"AttributeWithApostrophe",
     "<U/>",
     {{Op::FindNext}, {Op::WriteAttribute, "NAME", "O'Neil"}},
     "<U NAME=\"O&apos;Neil\"/>"},
    {"AttributeRewrittenInPlace",
     "<U NAME='x' ID=\"1\"/>",
     {{Op::FindNext}, {Op::WriteAttribute, "NAME", "long value"}},
     "<U NAME=\"long value\" ID=\"1\"/>"},
    {"AttributeAddedAfterTheLast",
     "<a x=\"1\" />",
     {{Op::FindNext}, {Op::WriteAttribute, "y", "2"}},
     "<a x=\"1\" y=\"2\" />"},
    {"AttributeAllEscapes",
     "<a></a>",
     {{Op::FindNext}, {Op::WriteAttribute, "v", "<&>\"'"}},
     "<a v=\"&lt;&amp;&gt;&quot;&apos;\"></a>"},
    {"AttributeInteger",
     "<a/>",
     {{Op::FindNext}, {Op::WriteAttributeInt, "n", "-5"}},
     "<a n=\"-5\"/>"},
    {"AttributeWithoutValueGetsOne",
     "<a b></a>",
     {{Op::FindNext}, {Op::WriteAttribute, "b", "1"}},
     "<a b=\"1\"></a>"},
    {"UnquotedAttributeGetsQuotes",
     "<a b=1 c=\"2\"></a>",
     {{Op::FindNext}, {Op::WriteAttribute, "b", "x"}},
     "<a b=\"x\" c=\"2\"></a>"},
    {"AttributeWithoutMainElement", "<a/>", {{Op::WriteAttribute, "b", "1", false}}, "<a/>"},
    {"AttributeNameMustBeAName",
     "<a/>",
     {{Op::FindNext}, {Op::WriteAttribute, "b c", "1", false}},
     "<a/>"},
    {"ElementNameMustBeAName", "<a/>", {{Op::Append, "x y", "", false}}, "<a/>"},
    {"AppendChildWithoutMain", "<a/>", {{Op::AppendChild, "x", "", false}}, "<a/>"},
    {"GbkValueIsCopiedWhole",
     "<a/>",
     {{Op::FindNext}, {Op::WriteAttribute, "v", "\xB1\x5C\xC4\x7C"}},
     "<a v=\"\xB1\x5C\xC4\x7C\"/>"},
    {"DanglingLeadByteStaysInItsValue",
     "<a/>",
     {{Op::FindNext}, {Op::WriteAttribute, "v", "ab\x81"}, {Op::WriteAttribute, "w", "\x81<"}},
     "<a v=\"ab\x81\" w=\"\x81&lt;\"/>"},
    {"AscendThenAppendAfterParent",
     "<r>\r\n<a/>\r\n</r>\r\n",
     {{Op::FindNext, "r"}, {Op::Descend}, {Op::FindNext, "a"}, {Op::Ascend}, {Op::Append, "s"}},
     "<r>\r\n<a/>\r\n</r>\r\n<s/>\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase. Without it a failure would dump the struct's raw bytes instead of the case name.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditTable : public ::testing::TestWithParam<EditCase>
{
};

// Runs one row of the table on a new document. The steps use EXPECT, so a wrong result does not
// stop the script and the final text is still shown.
TEST_P(EditTable, TextAndIndexAfterEdits)
{
    const EditCase& c = GetParam();
    CXmlDoc doc;
    // The result is not checked because some rows start from text that does not parse, such as the
    // empty document; edits must work from there too.
    doc.ParseText(c.text);
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(RunStep(doc, c.steps[i]), c.steps[i].result) << "step " << i;
    EXPECT_EQ(doc.GetText(), c.expected);

    // The patched index equals the index of a fresh parse of the result.
    CXmlDoc fresh;
    fresh.ParseText(doc.GetText());
    std::string editedProblem, freshProblem;
    auto edited = SnapshotIndex(doc, editedProblem);
    // A problem reported while taking the snapshot counts as a failure of its own, before the two
    // snapshots are compared.
    EXPECT_EQ(editedProblem, "");
    EXPECT_EQ(edited, SnapshotIndex(fresh, freshProblem));
}

// The generator names each test after its row, so a single case can be picked with a filter
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(XmlDoc, EditTable, ::testing::ValuesIn(kEditCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A failed parse of "" must still leave a document that can be edited: the first append creates
// the root at offset 0 and makes it the main element.
TEST(XmlDocEdit, AppendToEmptyDocumentStartsAtOffsetZero)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText(""));
    EXPECT_FALSE(doc.FindNext());
    ASSERT_TRUE(doc.AppendElement("CONFIG"));
    EXPECT_EQ(doc.GetRecord(doc.GetMainPos()).start, 0u);
    EXPECT_EQ(doc.GetTagName(), "CONFIG");
    EXPECT_EQ(doc.GetNodeKind(), 1);
}

// Follows the cursor through two kinds of append. AppendChildElement moves only the child
// position, Descend then turns that child into the main element, and AppendElement moves main to
// the new sibling and leaves no child position.
TEST(XmlDocEdit, NewElementTakesTheCursor)
{
    CXmlDoc doc;
    doc.ParseText("<r/>");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.AppendChildElement("a"));
    std::uint32_t a = doc.GetChildPos();
    EXPECT_EQ(doc.GetChildTagName(), "a");
    EXPECT_EQ(doc.GetTagName(), "r"); // main unchanged
    ASSERT_TRUE(doc.Descend());
    EXPECT_EQ(doc.GetMainPos(), a);
    ASSERT_TRUE(doc.AppendElement("b"));
    EXPECT_EQ(doc.GetTagName(), "b");
    // Position 0 means that there is no child; it is never the position of an element.
    EXPECT_EQ(doc.GetChildPos(), 0u);
}

TEST(XmlDocEdit, DeletedRecordsAreChainedAndNotReused)
{
    CXmlDoc doc;
    doc.ParseText("<r><a><x/><y/></a><b/></r>");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    std::uint32_t a = doc.GetChildPos();
    // Read before the deletion. It serves below as the position the next new record must get, so
    // it shows both that records are added at the end and that deleting does not lower the count.
    std::uint32_t inUse = doc.GetRecordsInUse();
    ASSERT_TRUE(doc.DeleteCurrentChild());
    EXPECT_EQ(doc.GetChildPos(), 0u); // a was the first child

    // a, x and y are on the free chain, each marked deleted.
    int chained = 0;
    bool sawA = false;
    // A deleted record's nextSibling no longer names a sibling but the next deleted record, and 0
    // ends the chain. Code holding the position of a deleted element must therefore not follow its
    // links.
    for (std::uint32_t n = doc.GetFreeRecordHead(); n != 0; n = doc.GetRecord(n).nextSibling) {
        EXPECT_NE(doc.GetRecord(n).flags & xmlrec::kDeleted, 0u);
        sawA = sawA || n == a;
        ++chained;
    }
    // Deleting a takes its whole subtree along: a, x and y make 3, while r and b stay in use.
    EXPECT_EQ(chained, 3);
    EXPECT_TRUE(sawA);

    ASSERT_TRUE(doc.AppendChildElement("c"));
    EXPECT_EQ(doc.GetChildPos(), inUse); // a fresh record, not a deleted one
    // With no child position left after the deletion, the append goes to the end of r's content,
    // behind b, and not to the place where a stood.
    EXPECT_EQ(doc.GetText(), "<r><b/><c/>\r\n</r>");
}

TEST(XmlDocEdit, ManyAppendsKeepTheIndexExact)
{
    // A record file gaining entries: the text buffer and the index both grow.
    CXmlDoc doc;
    doc.ParseText(std::string(kDecl) + "<record>\r\n</record>\r\n");
    ASSERT_TRUE(doc.FindNext("record"));
    ASSERT_TRUE(doc.Descend());
    for (int i = 0; i < 3000; ++i) {
        // Rewinding leaves no main element, so the insert goes to the start of the level. The
        // items therefore end up newest first.
        doc.RewindLevel();
        ASSERT_TRUE(doc.InsertElement("ITEM"));
        // The insert made the new ITEM the main element, so both attribute writes land on it
        // without another find.
        ASSERT_TRUE(doc.WriteAttribute("user", "u" + std::to_string(i)));
        ASSERT_TRUE(doc.WriteAttribute("send", i));
    }
    doc.RewindLevel();
    ASSERT_TRUE(doc.FindNext("ITEM"));
    // The first ITEM is the last one inserted: i runs from 0 to 2999, so its user is u2999.
    EXPECT_EQ(doc.ReadAttribute("user"), "u2999");
    CXmlDoc fresh;
    EXPECT_TRUE(fresh.ParseText(doc.GetText()));
    std::string p1, p2;
    EXPECT_EQ(SnapshotIndex(doc, p1), SnapshotIndex(fresh, p2));
    EXPECT_EQ(p1, "");
}

} // namespace

namespace {

// The index stores the links of parsed elements implied by their order and
// makes a record's links explicit when an edit touches it; lengths and
// subtree sizes too large for their fields live apart. Each edit below is
// made at every element of a parsed tree (first, middle and last children,
// parents with and without end tags, text-only elements) and the index then
// compared with a fresh parse of the result.
const char* const kTree =
    "<r>\r\n<a><x/><y>t</y><z/></a>\r\n<b/>\r\n<c>u</c>\r\n<d><e><f/></e></d>\r\n"
    "<g  ></g >\r\n</r>\r\n";

// Walks the level below the parent position depth first, counting
// elements in `seen`, and stops with the k-th as the main element.
bool VisitTo(CXmlDoc& doc, int k, int& seen)
{
    // `seen` is shared by all recursion levels and compared before it is raised, so k counts from
    // 0. In kTree, r is 0, a is 1, x is 2 and g is 10.
    while (doc.FindNext()) {
        if (seen++ == k)
            return true;
        // Serves as the test for children: Descend also succeeds on an element without any, so it
        // cannot tell.
        if (!doc.FindNextChild())
            continue;
        doc.Descend();
        // Descend has made the child just found the main element, and FindNext would go on behind
        // it. Rewinding puts the first child back in the walk.
        doc.RewindLevel();
        if (VisitTo(doc, k, seen))
            return true;
        // Ascending makes the parent the main element again, so the loop goes on with its next
        // sibling. On success this is skipped on purpose, to leave the cursor at the element
        // found.
        doc.Ascend();
    }
    return false;
}

// Places the cursor on the k-th element in document order as main; false
// past the last one.
bool MoveToElement(CXmlDoc& doc, int k)
{
    // Climbs until there is no parent left. The cursor may be at any depth after an earlier edit,
    // and counting has to start at the top level.
    while (doc.Ascend()) {
    }
    doc.RewindLevel();
    int seen = 0;
    return VisitTo(doc, k, seen);
}

// Takes the document as const and parses a copy of its text separately, so callers can go on
// editing from the same cursor between checks.
void ExpectIndexOfAFreshParse(const CXmlDoc& doc, const std::string& what)
{
    CXmlDoc fresh;
    fresh.ParseText(doc.GetText());
    std::string editedProblem, freshProblem;
    auto edited = SnapshotIndex(doc, editedProblem);
    EXPECT_EQ(editedProblem, "") << what;
    EXPECT_EQ(edited, SnapshotIndex(fresh, freshProblem)) << what << "\n" << doc.GetText();
}

// Each edit starts from a new parse, so its first application meets links that are still implied.
// With 7 edits and 11 elements that makes 77 starting points, most of them followed by a second
// edit nearby.
TEST(XmlDocEdit, EveryEditAtEveryParsedElementKeepsTheIndexExact)
{
    using Edit = bool (*)(CXmlDoc&);
    const std::pair<const char*, Edit> kEdits[] = {
        {"append after",
         [](CXmlDoc& d) {
             return d.AppendElement("n", "v");
         }},
        {"insert before",
         [](CXmlDoc& d) {
             return d.InsertElement("n");
         }},
        {"append child",
         [](CXmlDoc& d) {
             return d.AppendChildElement("n");
         }},
        {"insert first child",
         [](CXmlDoc& d) {
             // MoveToElement stops before it looks for children of the element found, so there is
             // no child position. With this flag the new child then goes in front of the first
             // one, where the plain append above puts it behind the last.
             return d.AppendChildElement("n", "w", CXmlDoc::kAddInsertBefore);
         }},
        {"delete",
         [](CXmlDoc& d) {
             return d.DeleteCurrent();
         }},
        {"write text",
         [](CXmlDoc& d) {
             return d.WriteText("text");
         }},
        {"write attribute",
         [](CXmlDoc& d) {
             return d.WriteAttribute("k", "value");
         }},
    };
    int elements = 0;
    // The comma discards the parse result and lets MoveToElement decide, so the loop ends at the
    // first index with no element and `elements` holds the count.
    for (CXmlDoc doc; doc.ParseText(kTree), MoveToElement(doc, elements);)
        ++elements;
    // Guards against a walk that ends early, which would quietly leave elements untested. A change
    // to kTree has to change this number.
    ASSERT_EQ(elements, 11);
    for (const auto& [name, edit] : kEdits) {
        for (int k = 0; k < elements; ++k) {
            CXmlDoc doc;
            doc.ParseText(kTree);
            ASSERT_TRUE(MoveToElement(doc, k));
            std::string what = std::string(name) + " at element " + std::to_string(k);
            // The result is ignored because some edits are refused, such as writing text into an
            // element with children. The index must match after a refusal as well.
            edit(doc);
            ExpectIndexOfAFreshParse(doc, what);
            // A second edit meets records made explicit by the first.
            if (MoveToElement(doc, k == 0 ? 1 : k - 1)) {
                // The neighbour is the element before in document order, or element 1 after an
                // edit at the root. Deleting the root leaves no element 1, so there the second
                // edit is skipped.
                edit(doc);
                ExpectIndexOfAFreshParse(doc, what + ", then at its neighbour");
            }
        }
    }
}

TEST(XmlDocEdit, LengthsCrossingTheirFieldsStayExact)
{
    // Content grown past the packed length and back, a start tag grown past
    // the packed start-tag length and back, and an end tag with blanks.
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseText("<r><a>x</a ><b k=\"1\"/><c/></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.FindNext("a"));
    // The rest of <a>'s length is its content and the 5 bytes of "</a >".
    std::vector<std::size_t> sizes{40000, 3, 70000, 0};
    // Steps the total through each value from 32760 to 32770, so content runs from 32755 to 32765
    // bytes and an error of one at the limit shows up.
    for (std::size_t rest = 32760; rest <= 32770; ++rest)
        sizes.push_back(rest - 5);
    for (std::size_t size : sizes) {
        ASSERT_TRUE(doc.WriteText(std::string(size, 't')));
        // Reading back checks the stored lengths in another way: a wrong content length would cut
        // the text or run into the end tag.
        EXPECT_EQ(doc.ReadText(), std::string(size, 't'));
        ExpectIndexOfAFreshParse(doc, "text of " + std::to_string(size));
    }
    ASSERT_TRUE(doc.FindNext("b"));
    // <b k="..."/> is 9 bytes and the value.
    sizes = {3000, 1, 9000};
    // The same sweep for the start tag, from 2040 to 2050 bytes. The value is made of plain
    // letters, so nothing is escaped and its size is its length in the text.
    for (std::size_t startTag = 2040; startTag <= 2050; ++startTag)
        sizes.push_back(startTag - 9);
    for (std::size_t size : sizes) {
        ASSERT_TRUE(doc.WriteAttribute("k", std::string(size, 'v')));
        EXPECT_EQ(doc.ReadAttribute("k").size(), size);
        ExpectIndexOfAFreshParse(doc, "attribute of " + std::to_string(size));
    }
    ASSERT_TRUE(doc.FindNext("c"));
    ASSERT_TRUE(doc.AppendChildElement("d", std::string(50000, 'd')));
    ExpectIndexOfAFreshParse(doc, "a long new child");
    // AppendChildElement left c as the main element, so this deletes c together with its long
    // child d, not d alone.
    ASSERT_TRUE(doc.DeleteCurrent());
    ExpectIndexOfAFreshParse(doc, "the parent of the long child deleted");
}

TEST(XmlDocEdit, EditsAmongMoreThanAFieldOfDescendants)
{
    // Subtree sizes above 16 bits are kept apart: a parent with 70,000
    // children and one with a deep chain, edited at both ends and inside.
    std::string text = "<r><big>";
    for (int i = 0; i < 70000; ++i)
        text += "<e/>";
    text += "</big><after/></r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseText(text));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("after"));
    std::uint32_t after = doc.GetChildPos();
    // Parsed elements are numbered from 1 in document order: r is 1, big is 2, the 70,000 e
    // elements take 3 to 70002, and after follows at 70003.
    EXPECT_EQ(after, 70003u);
    ASSERT_TRUE(doc.Descend()); // parent r, main after
    doc.RewindLevel();
    ASSERT_TRUE(doc.FindNext("big"));
    // The step from big to its sibling has to pass over the whole subtree: position 2 plus big and
    // its 70,000 children gives 70003. A subtree size cut to 16 bits would land among the e
    // elements.
    ASSERT_TRUE(doc.FindNext("after"));
    EXPECT_EQ(doc.GetMainPos(), after);
    doc.RewindLevel();
    ASSERT_TRUE(doc.FindNext("big"));
    ASSERT_TRUE(doc.AppendChildElement("first", "", CXmlDoc::kAddInsertBefore));
    // The child just inserted holds the child position, so this one goes directly behind it, ahead
    // of the parsed e elements.
    ASSERT_TRUE(doc.AppendChildElement("last"));
    ExpectIndexOfAFreshParse(doc, "children added");
    ASSERT_TRUE(doc.Descend());
    doc.RewindLevel();
    // Stops at the 35000th child, with tens of thousands of siblings on either side, so the next
    // two edits work deep inside the level.
    for (int i = 0; i < 35000; ++i)
        ASSERT_TRUE(doc.FindNext());
    ASSERT_TRUE(doc.DeleteCurrent());
    ASSERT_TRUE(doc.InsertElement("mid"));
    ExpectIndexOfAFreshParse(doc, "one deleted and one inserted in the middle");
    ASSERT_TRUE(doc.Ascend());
    // After the ascent big is the main element again, so one call drops it with all its children,
    // and the sizes kept for r have to shrink to match.
    ASSERT_TRUE(doc.DeleteCurrent());
    ExpectIndexOfAFreshParse(doc, "the big parent deleted");
    EXPECT_EQ(doc.GetText(), "<r><after/></r>");
}

} // namespace

namespace {

// An end tag reads from "</" to the first '>', so it may hold blanks, a
// '<' (which the end of an element cannot tell from the start of the end
// tag) or a long run of blanks. Each document is parsed afresh for every
// edit; the expected texts and lengths are worked out by hand.
struct EndTagCase
{
    std::string text;
    std::vector<std::string> path; // names to the element, descending
    // What ReadText must give before any edit; it is empty for the element that has a child.
    std::string read;
    bool writes;          // false: the element has children
    std::string written;  // after WriteText("NEW")
    std::string appended; // after AppendChildElement("k")
    std::uint32_t endTag; // in the record, which holds up to 1023
};

// Descends between names but not after the last, so the element at the end of the path is the main
// element, as the edits and EndTagOfMain expect.
bool GoTo(CXmlDoc& doc, const std::vector<std::string>& path)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i != 0 && !doc.Descend())
            return false;
        if (!doc.FindNext(path[i]))
            return false;
    }
    return true;
}

// Reads the length as the record stores it, so an end tag too long for the field shows the field's
// maximum and not its true size.
std::uint32_t EndTagOfMain(const CXmlDoc& doc)
{
    return xmlrec::EndTagLength(doc.GetRecord(doc.GetMainPos()).tagLengths);
}

std::vector<EndTagCase> EndTagCases()
{
    const std::string hundred(100, ' ');
    const std::string thousand(1000, ' ');
    // Makes an end tag of 1048580 bytes, far beyond what the record can hold, so the stored value
    // stays at 1023 while edits must still find where the tag really starts.
    const std::string mega(1 << 20, ' ');
    // An end tag's length counts from "</" through the first '>': "</a <x>" is 7, "</a <<x<>" is
    // 9, and "</a" with 100 blanks and '>' is 104. In the last row p's child a ends with "</a
    // <y>", so k goes in right after that '>'.
    return {
        {"<r><a>v</a <x></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a <x></r>",
         "<r><a>v<k/>\r\n</a <x></r>",
         7},
        {"<a>v</a <x>", {"a"}, "v", true, "<a>NEW</a <x>", "<a>v<k/>\r\n</a <x>", 7},
        // Damaged: the "<b>" is part of a's end tag, "</b>" has no start tag.
        {"<r><a>v</a <b>w</b></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a <b>w</b></r>",
         "<r><a>v<k/>\r\n</a <b>w</b></r>",
         7},
        {"<r><a></a <></r>",
         {"r", "a"},
         "",
         true,
         "<r><a>NEW</a <></r>",
         "<r><a>\r\n<k/>\r\n</a <></r>",
         6},
        {"<r><a>v</a <<x<></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a <<x<></r>",
         "<r><a>v<k/>\r\n</a <<x<></r>",
         9},
        {"<r><a>v</a  \t></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a  \t></r>",
         "<r><a>v<k/>\r\n</a  \t></r>",
         7},
        {"<r><a>v</a" + hundred + "></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a" + hundred + "></r>",
         "<r><a>v<k/>\r\n</a" + hundred + "></r>",
         104},
        {"<r><a>v</a" + thousand + "<x></r>",
         {"r", "a"},
         "v",
         true,
         "<r><a>NEW</a" + thousand + "<x></r>",
         "<r><a>v<k/>\r\n</a" + thousand + "<x></r>",
         1006},
        {"<a>v</a" + mega + ">",
         {"a"},
         "v",
         true,
         "<a>NEW</a" + mega + ">",
         "<a>v<k/>\r\n</a" + mega + ">",
         1023},
        // Nested: the inner and the outer end tag both hold a '<'.
        {"<r><p><a>v</a <y></p <z></r>",
         {"r", "p", "a"},
         "v",
         true,
         "<r><p><a>NEW</a <y></p <z></r>",
         "<r><p><a>v<k/>\r\n</a <y></p <z></r>",
         7},
        {"<r><p><a>v</a <y></p <z></r>",
         {"r", "p"},
         "",
         false,
         "",
         "<r><p><a>v</a <y><k/>\r\n</p <z></r>",
         7},
    };
}

TEST(XmlDocEdit, EndTagsHoldingBlanksAndOpeningBracketsKeepTheirLength)
{
    for (const EndTagCase& c : EndTagCases()) {
        // Only the first 40 characters go into messages, since one of the texts is over a megabyte
        // long.
        const std::string what = c.text.substr(0, 40) + " at " + c.path.back();
        CXmlDoc doc;
        // The result is left unchecked because the table includes damaged text; the elements on
        // the path must be reachable all the same.
        doc.ParseText(c.text);
        ASSERT_TRUE(GoTo(doc, c.path)) << what;
        EXPECT_EQ(doc.ReadText(), c.read) << what;
        EXPECT_EQ(EndTagOfMain(doc), c.endTag) << what;

        EXPECT_EQ(doc.WriteText("NEW"), c.writes) << what;
        // A refused write must leave the text exactly as it was.
        EXPECT_EQ(doc.GetText(), c.writes ? c.written : c.text) << what;
        if (c.writes) {
            EXPECT_EQ(doc.ReadText(), "NEW") << what;
            EXPECT_EQ(EndTagOfMain(doc), c.endTag) << what;
            // Past the packed length and back: the end tag stays.
            for (std::size_t size : {40000u, 1u}) {
                ASSERT_TRUE(doc.WriteText(std::string(size, 't'))) << what;
                EXPECT_EQ(doc.ReadText(), std::string(size, 't')) << what;
                EXPECT_EQ(EndTagOfMain(doc), c.endTag) << what;
            }
        }

        // Uses a second document because the first has been rewritten by now, and the expected
        // text of the append builds on the original content.
        CXmlDoc appended;
        appended.ParseText(c.text);
        ASSERT_TRUE(GoTo(appended, c.path)) << what;
        ASSERT_TRUE(appended.AppendChildElement("k")) << what;
        EXPECT_EQ(appended.GetText(), c.appended) << what;
        // Appending a child leaves the main element in place, so this reads the record of the same
        // element, whose content grew while its end tag did not change.
        EXPECT_EQ(EndTagOfMain(appended), c.endTag) << what;
    }
}

} // namespace
