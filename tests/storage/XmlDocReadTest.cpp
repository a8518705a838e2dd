#include "client/storage/CXmlDoc.h"
#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace cp936::literals;

namespace {

struct UnescapeCase
{
    const char* escaped;
    std::string plain;
};

void PrintTo(const UnescapeCase& c, std::ostream* os)
{
    *os << '"' << c.escaped << '"';
}

class UnescapeTable : public ::testing::TestWithParam<UnescapeCase>
{
};

TEST_P(UnescapeTable, TextAndAttributeReadTheSame)
{
    const UnescapeCase& c = GetParam();
    CXmlDoc doc;
    doc.ParseText(std::string("<e v=\"") + c.escaped + "\">" + c.escaped + "</e>");
    ASSERT_TRUE(doc.FindNext("e"));
    EXPECT_EQ(doc.ReadText(), c.plain) << c.escaped;
    EXPECT_EQ(doc.ReadAttribute("v"), c.plain) << c.escaped;
}

INSTANTIATE_TEST_SUITE_P(
    XmlDoc, UnescapeTable,
    ::testing::Values(UnescapeCase{"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
                      UnescapeCase{"&amp;lt;", "&lt;"}, UnescapeCase{"&#65;&#x42;", "AB"},
                      UnescapeCase{"&#x4E2D;&#25991;", "中文"_gbk}, UnescapeCase{"&#000065;", "A"},
                      UnescapeCase{"&#0;&#x0;", "&#0;&#x0;"},
                      UnescapeCase{"&#1234567;", "&#1234567;"}, UnescapeCase{"&#65 ", "&#65 "},
                      UnescapeCase{"&#X41;", "&#X41;"},
                      UnescapeCase{"&#x1F600;", "&#x1F600;"}, // no CP936 form
                      UnescapeCase{"&#xD800;", "&#xD800;"},   // a surrogate
                      UnescapeCase{"&LT;&nbsp;&", "&LT;&nbsp;&"}, UnescapeCase{"a&#;b", "a&#;b"},
                      UnescapeCase{"\xB1\x5C&amp;\xC4\x7C", "\xB1\x5C&\xC4\x7C"}));

TEST(XmlDocRead, TextPiecesAndCdataAreJoined)
{
    CXmlDoc doc;
    doc.ParseText("<a>x &lt;<!-- c -->y<![CDATA[<z>&amp;]]><?p q?> w</a>");
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_EQ(doc.ReadText(), "x <y<z>&amp; w");
}

TEST(XmlDocRead, TextOfElementsWithoutTextContent)
{
    CXmlDoc doc;
    doc.ParseText("<r><a/><b></b><c>t<d/></c><e></r>");
    ASSERT_TRUE(doc.FindNext("r"));
    for (const char* name : {"a", "b", "c", "e"}) {
        doc.RewindLevel();
        ASSERT_TRUE(doc.FindNextChild(name)) << name;
        EXPECT_EQ(doc.ReadChildText(), "") << name;
    }
    EXPECT_EQ(doc.ReadText(), ""); // r has child elements
    doc.RewindLevel();
    EXPECT_EQ(doc.ReadText(), ""); // no main element
}

TEST(XmlDocRead, AttributeForms)
{
    CXmlDoc doc;
    doc.ParseText("<e a='1' b=2 c = \"3\" d e=\"x'y\" f=\"\"/>");
    ASSERT_TRUE(doc.FindNext());
    EXPECT_EQ(doc.ReadAttribute("a"), "1");
    EXPECT_EQ(doc.ReadAttribute("b"), "2");
    EXPECT_EQ(doc.ReadAttribute("c"), "3");
    EXPECT_EQ(doc.ReadAttribute("d"), "");
    EXPECT_EQ(doc.ReadAttribute("e"), "x'y");
    EXPECT_EQ(doc.ReadAttribute("f"), "");
    EXPECT_EQ(doc.ReadAttribute("g"), "");
    EXPECT_EQ(doc.ReadAttribute("E"), ""); // names compare case-sensitively
    EXPECT_EQ(doc.ReadAttribute("a "), "");
    std::string name, value;
    std::string all;
    for (int i = 0; doc.GetAttributeAt(i, name, value); ++i)
        all += name + "=" + value + ";";
    EXPECT_EQ(all, "a=1;b=2;c=3;d=;e=x'y;f=;");
}

// Reads by name in any order: the first of two attributes of one name
// wins, a reference in one value is unescaped while its neighbours are
// not, and names that differ in one byte at either end (at lengths on both
// sides of 4, 8 and 16 bytes) are told apart.
TEST(XmlDocRead, AttributesReadByNameInAnyOrder)
{
    struct Case
    {
        const char* tag;
        std::vector<std::pair<const char*, const char*>> reads; // name, expected value
    };
    const Case cases[] = {
        {"<e x=\"1\" y=\"2\" x=\"3\"/>", {{"y", "2"}, {"x", "1"}, {"x", "1"}, {"y", "2"}}},
        {"<e a=\"1\" b=\"2\" c=\"3\" a=\"4\"/>", {{"b", "2"}, {"c", "3"}, {"a", "1"}}},
        {"<e a=\"1\" b=\"2\" c=\"3\"/>",
         {{"c", "3"}, {"a", "1"}, {"c", "3"}, {"b", "2"}, {"d", ""}, {"a", "1"}}},
        {"<e p=\"x\" q=\"&lt;&amp;\" r=\"&amp\" s=\"a&#65;\"/>",
         {{"p", "x"}, {"q", "<&"}, {"r", "&amp"}, {"s", "aA"}, {"q", "<&"}}},
        {"<e abc=\"1\" abd=\"2\" bbc=\"3\" ab=\"4\"/>",
         {{"abd", "2"}, {"abc", "1"}, {"bbc", "3"}, {"ab", "4"}, {"abe", ""}}},
        {"<e abcdefg=\"1\" abcdefh=\"2\" bbcdefg=\"3\" abcd=\"4\" abce=\"5\"/>",
         {{"abcdefh", "2"}, {"abcdefg", "1"}, {"bbcdefg", "3"}, {"abce", "5"}, {"abcd", "4"}}},
        {"<e start_tim=\"1\" start_time=\"2\" start_timf=\"3\" tart_time=\"4\"/>",
         {{"start_timf", "3"},
          {"start_time", "2"},
          {"start_tim", "1"},
          {"tart_time", "4"},
          {"start_timg", ""}}},
        {"<e abcdefghijklmnop=\"1\" abcdefghijklmnoq=\"2\" bbcdefghijklmnop=\"3\" "
         "abcdefghijklmnopq=\"4\" abcdefghXjklmnopq=\"5\"/>",
         {{"abcdefghijklmnoq", "2"},
          {"abcdefghijklmnopq", "4"},
          {"abcdefghijklmnop", "1"},
          {"abcdefghXjklmnopq", "5"},
          {"bbcdefghijklmnop", "3"},
          {"abcdefghijklmnopr", ""}}},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        doc.ParseText(c.tag);
        ASSERT_TRUE(doc.FindNext("e")) << c.tag;
        for (const auto& [name, expected] : c.reads)
            EXPECT_EQ(doc.ReadAttribute(name), expected) << c.tag << " " << name;
    }
}

// Reads that ask for the attributes in the order they stand are answered
// straight from the tag; any other read lists the tag's attributes. Both
// must give what a document that went to the list at once gives: the
// first of a name given twice, unescaped values, every odd shape of tag.
TEST(XmlDocRead, ReadsInTheOrderOfTheTagGiveWhatTheListGives)
{
    const std::string pieces[] = {" user=\"user00001\"",
                                  " start_time=\"2026-12-01 00:00:00\"",
                                  " ip=\"\"",
                                  " q=\"&lt;&#65;\"",
                                  " user=\"again\"",
                                  " a=\"x&amp\"",
                                  " b='1'",
                                  " c=2",
                                  "  d=\"1\"",
                                  "\te=\"1\"",
                                  " f =\"1\"",
                                  " g\"h=\"1\"",
                                  " i",
                                  " j/k=\"1\"",
                                  " \xD5\xFD=\"\xB6\xCF\"",
                                  " l=\"1\"m=\"2\""};
    std::mt19937 random(20261219);
    std::size_t taken = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string tag = "<e";
        const int count = static_cast<int>(random() % 9);
        for (int k = 0; k < count; ++k)
            tag += pieces[random() % std::size(pieces)];
        // Two elements at the top, so that each read below is of the
        // main element and GetAttributeAt lists its attributes.
        const std::string text = tag + "/><f user=\"other\"/>";
        CXmlDoc listed;
        listed.ParseText(text);
        if (!listed.FindNext("e"))
            continue;
        (void)listed.ReadAttribute("absent"); // lists the attributes
        std::vector<std::string> names;
        std::string name;
        std::string value;
        for (int k = 0; listed.GetAttributeAt(k, name, value); ++k)
            names.push_back(name);
        taken += names.size();
        // The names in order, now and then one asked twice, one skipped,
        // two swapped or one that is not there.
        std::vector<std::string> reads;
        for (std::size_t k = 0; k < names.size(); ++k) {
            const unsigned change = random() % 12;
            if (change == 0)
                continue;
            if (change == 1 && k + 1 < names.size()) {
                reads.push_back(names[k + 1]);
                reads.push_back(names[k++]);
                continue;
            }
            reads.push_back(names[k]);
            if (change == 2)
                reads.push_back(names[k]);
            if (change == 3)
                reads.push_back(names[k] + "x");
        }
        CXmlDoc doc;
        doc.ParseText(text);
        std::string kept = "held before";
        // Twice: afresh, and again after a read of another element.
        for (int pass = 0; pass < 2; ++pass) {
            doc.RewindLevel();
            ASSERT_TRUE(doc.FindNext("e"));
            for (const std::string& read : reads) {
                const std::string expected = listed.ReadAttribute(read);
                if (random() % 2 == 0) {
                    EXPECT_EQ(doc.ReadAttribute(read), expected) << tag << " " << read;
                } else {
                    EXPECT_EQ(doc.ReadAttribute(read, kept), listed.ReadAttribute(read, value))
                        << tag << " " << read;
                    EXPECT_EQ(kept, expected) << tag << " " << read;
                }
            }
            ASSERT_TRUE(doc.FindNext("f"));
            EXPECT_EQ(doc.ReadAttribute("user"), "other");
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(taken, 10000u) << "the generated tags hold too few attributes";
}

// The read into a caller's string gives what the returned string gives,
// whatever the string held before (longer, shorter, with a reference to
// unescape or none), and empties it for an absent name.
TEST(XmlDocRead, ReadIntoAStringGivesTheReturnedValue)
{
    CXmlDoc doc;
    doc.ParseText("<r><e long=\"2026-12-01 00:00:00 and more than a short string\" s=\"1\" "
                  "q=\"&lt;&#65;\" z=\"\" s=\"2\" v=w/></r>");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("e"));
    const struct
    {
        const char* name;
        bool found;
    } reads[] = {{"long", true}, {"s", true},    {"q", true},    {"missing", false},
                 {"z", true},    {"long", true}, {"q", true},    {"v", true},
                 {"", false},    {"s", true},    {"lon", false}, {"s", true}};
    std::string value = "what the string held before";
    for (const auto& read : reads) {
        const std::string expected = doc.ReadChildAttribute(read.name);
        EXPECT_EQ(doc.ReadChildAttribute(read.name, value), read.found) << read.name;
        EXPECT_EQ(value, expected) << read.name;
    }
    EXPECT_TRUE(doc.ReadChildAttribute("q", value));
    EXPECT_EQ(value, "<A");
    EXPECT_TRUE(doc.ReadChildAttribute("s", value));
    EXPECT_EQ(value, "1");                       // the first of two
    EXPECT_FALSE(doc.ReadAttribute("s", value)); // no main element below r
    EXPECT_EQ(value, "");
    doc.RewindLevel();
    ASSERT_TRUE(doc.FindNext("r"));
    value = "x";
    EXPECT_FALSE(doc.ReadAttribute("s", value)); // r has no attributes
    EXPECT_EQ(value, "");
}

// A read into a string sees an edit made since the last read of the same
// element.
TEST(XmlDocRead, ReadIntoAStringAfterAnEdit)
{
    CXmlDoc doc;
    doc.ParseText("<e a=\"1\" b=\"2\"/>");
    ASSERT_TRUE(doc.FindNext("e"));
    std::string value;
    ASSERT_TRUE(doc.ReadAttribute("b", value));
    EXPECT_EQ(value, "2");
    ASSERT_TRUE(doc.WriteAttribute("b", "a much longer value & one to escape"));
    ASSERT_TRUE(doc.ReadAttribute("b", value));
    EXPECT_EQ(value, "a much longer value & one to escape");
    ASSERT_TRUE(doc.WriteAttribute("c", "3"));
    ASSERT_TRUE(doc.ReadAttribute("c", value));
    EXPECT_EQ(value, "3");
    ASSERT_TRUE(doc.ReadAttribute("a", value));
    EXPECT_EQ(value, "1");
}

TEST(XmlDocRead, UnquotedValueRunsToWhitespaceOrTagEnd)
{
    CXmlDoc doc;
    doc.ParseText("<r><e v=c/></r>");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("e"));
    EXPECT_EQ(doc.ReadChildAttribute("v"), "c/");
}

TEST(XmlDocCursor, NamesMatchExactly)
{
    CXmlDoc doc;
    doc.ParseText("<r><Users/><user/><Use/><User/></r>");
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.FindNext("User"));
    EXPECT_EQ(doc.GetRecord(doc.GetMainPos()).start, 24u);
    EXPECT_FALSE(doc.FindNext("User")); // no wrap-around
    EXPECT_EQ(doc.GetRecord(doc.GetMainPos()).start, 24u);
    doc.RewindLevel();
    EXPECT_TRUE(doc.FindNext("Users"));
}

TEST(XmlDocCursor, TwoTopLevelElementsAreBothFound)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText("<a/><b/>"));
    EXPECT_TRUE(doc.FindNext("b"));
    doc.RewindLevel();
    EXPECT_TRUE(doc.FindNext());
    EXPECT_EQ(doc.GetTagName(), "a");
    EXPECT_TRUE(doc.FindNext());
    EXPECT_EQ(doc.GetTagName(), "b");
    EXPECT_FALSE(doc.FindNext());
}

TEST(XmlDocCursor, FindNextChildFirstMovesToTheLevel)
{
    CXmlDoc doc;
    doc.ParseText("<r><a/><b/></r>");
    EXPECT_TRUE(doc.FindNextChild("b"));
    EXPECT_EQ(doc.GetTagName(), "r");
    EXPECT_EQ(doc.GetChildTagName(), "b");
    EXPECT_FALSE(doc.FindNextChild("a")); // only after the child position
    EXPECT_EQ(doc.GetChildTagName(), "b");
    doc.RewindLevel();
    EXPECT_FALSE(doc.FindNextChild("zz"));
    EXPECT_EQ(doc.GetTagName(), "r"); // the first step stays
    EXPECT_EQ(doc.GetChildPos(), 0u);
}

TEST(XmlDocCursor, DescendAndAscend)
{
    CXmlDoc doc;
    doc.ParseText("<r><a><x/></a></r>");
    EXPECT_FALSE(doc.Descend());
    EXPECT_FALSE(doc.Ascend());
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    std::uint32_t r = doc.GetMainPos();
    std::uint32_t a = doc.GetChildPos();
    ASSERT_TRUE(doc.Descend());
    EXPECT_EQ(doc.GetParentPos(), r);
    EXPECT_EQ(doc.GetMainPos(), a);
    EXPECT_EQ(doc.GetChildPos(), 0u);
    ASSERT_TRUE(doc.Descend()); // into a, with no main element
    EXPECT_EQ(doc.GetNodeKind(), 0);
    EXPECT_TRUE(doc.FindNext("x"));
    ASSERT_TRUE(doc.Ascend());
    EXPECT_EQ(doc.GetMainPos(), a);
    EXPECT_EQ(doc.GetParentPos(), r);
    ASSERT_TRUE(doc.Ascend());
    EXPECT_EQ(doc.GetMainPos(), r);
    EXPECT_EQ(doc.GetChildPos(), a);
    EXPECT_EQ(doc.GetParentPos(), 0u);
    EXPECT_FALSE(doc.Ascend());
}

TEST(XmlDocCursor, EmptyNameMatchesAnyElement)
{
    CXmlDoc doc;
    doc.ParseText("<r><!-- c --><a/>text<b/></r>");
    ASSERT_TRUE(doc.FindNext(""));
    std::string names;
    while (doc.FindNextChild(""))
        names += doc.GetChildTagName();
    EXPECT_EQ(names, "ab");
}

} // namespace
