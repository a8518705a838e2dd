// The attribute list read with the quick step for common attributes must
// be the list the plain walk reads, for every tag: the tags below mix the
// bytes that end names and values (blanks of every kind, '=', quotes of
// both kinds, '/', '>', '?') with letters and GBK characters, and run on
// both sides of the 16 bytes the quick step looks at once.
#include "client/storage/XmlScan.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Describe(const std::vector<xmlscan::AttributeSpan>& spans)
{
    std::string out;
    for (const xmlscan::AttributeSpan& a : spans)
        out += "[" + std::to_string(a.nameStart) + "+" + std::to_string(a.nameLength) + " " +
               std::to_string(a.valueStart) + "+" + std::to_string(a.valueLength) + "]";
    return out;
}

// The attributes taken one after the other by name, each asked for by the
// name the plain walk read, are the plain walk's, until the first one not
// taken (which then stays where it was); a wrong name is never taken.
// Returns how many were taken.
std::size_t ExpectSameValuesInOrder(const std::string& tag,
                                    const std::vector<xmlscan::AttributeSpan>& steps)
{
    std::size_t pos = xmlscan::FirstAttributeAt(tag);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const xmlscan::AttributeSpan& a = steps[k];
        const std::string name = tag.substr(a.nameStart, a.nameLength);
        // Wrong names: one byte more or less, the next attribute's, one
        // running over into what follows the name.
        const std::string wrong[] = {name + "x", name.substr(0, name.size() / 2),
                                     tag.substr(a.nameStart, a.nameLength + 3)};
        for (const std::string& other : wrong) {
            if (other == name)
                continue;
            std::size_t at = pos;
            xmlscan::ValueSpan value;
            EXPECT_FALSE(xmlscan::NextAttributeNamed(tag, at, other, value)) << tag << " " << other;
            EXPECT_EQ(at, pos) << tag << " " << other;
        }
        std::size_t at = pos;
        xmlscan::ValueSpan value;
        if (!xmlscan::NextAttributeNamed(tag, at, name, value)) {
            EXPECT_EQ(at, pos) << tag;
            return k;
        }
        EXPECT_EQ(value.start, a.valueStart) << tag << " " << name;
        EXPECT_EQ(value.length, a.valueLength) << tag << " " << name;
        EXPECT_EQ(value.reference,
                  tag.substr(a.valueStart, a.valueLength).find('&') != std::string::npos)
            << tag << " " << name;
        pos = at;
    }
    return steps.size();
}

void ExpectSameAttributes(const std::string& tag)
{
    std::vector<xmlscan::AttributeSpan> quick{{1, 2, 3, 4}}; // replaced, not appended to
    std::vector<xmlscan::AttributeSpan> steps;
    bool ampersand = xmlscan::ReadAttributes(tag, quick);
    xmlscan::ReadAttributesInSteps(tag, steps);
    EXPECT_EQ(Describe(quick), Describe(steps)) << tag;
    EXPECT_EQ(ampersand, tag.find('&') != std::string::npos) << tag;
    ExpectSameValuesInOrder(tag, steps);
}

TEST(XmlScanAttributes, TableOfTagsReadsAsThePlainWalkReadsThem)
{
    const char* const tags[] = {
        "",
        "<",
        "<a>",
        "<a/>",
        "<a b=\"1\"/>",
        "<a b=\"&amp;\"/>",
        "<a&b=\"1\"/>",
        "&",
        "<a abcdefghijklmnopqrstuvwxyz=\"1\" b=\"&lt;\"/>",
        "<a b=\"\" c=\"\">",
        "<a  b=\"1\">", // two blanks
        "<a\tb=\"1\">", // a tab
        "<a b =\"1\">", // a blank before '='
        "<a b= \"1\">", // a blank after '='
        "<a b='1' c=\"2\">",
        "<a b=1 c=\"2\">", // unquoted
        "<a b c=\"2\">",   // no value
        "<a =\"1\" b=\"2\">",
        "<a b=\"1\"c=\"2\">", // no blank between
        "<a b=\"1",           // the value never closed
        "<a b=\"",
        "<a b=",
        "<a b",
        "<a ?b=\"1\">",
        "<a b?=\"1\">",
        "<a b/c=\"1\">",
        "<a abcdefghijklmnop=\"1\" abcdefghijklmnopq=\"2\" abcdefghijklmno=\"3\"/>",
        "<a abcdefghijklmnop\t=\"1\"/>",
        "<a \xD5\xFD\xB3\xA3=\"\xB6\xCF\xBF\xAA\" \xB1\x5C=\"\xC4\x7C\"/>",
        // Quotes where the run of common attributes led by the quotes
        // must hand on: in a name, after a blank before '=', unpaired.
        "<a b\"c=\"1\" d=\"2\"/>",
        "<a b=\"1\" c\"=\"2\" d=\"3\"/>",
        "<a b=\"1\" c= \"2\" d=\"3\"/>",
        "<a b=\"1\" c=\"2\"\"d=\"3\"/>",
        "<a b=\"1\" \"=\"2\"/>",
        "<a b=\"1\" c=\"2\" d=\"",
        "<a b=\"1\" c=\"2\" d=\"3",
        "<a b=\"1\" c=\"2\" d=\"3\"",
        "<a b=\"1\" c='\"' d=\"3\"/>",
        "<a b=\"1\" c=2\"\" d=\"3\"/>",
        "<a b=\"1\" =\"2\" d=\"3\"/>",
        "<a b=\"1\"  c=\"2\" d=\"3\"/>",
        "<a b=\"1\" c/=\"2\" d=\"3\"/>",
        // Names, values and quotes on both sides of the 64-byte words.
        "<a b=\"123456789012345678901234567890123456789012345678901234\" c=\"2\"/>",
        "<a b=\"1234567890123456789012345678901234567890123456789012345\" c=\"2\"/>",
        "<a b=\"12345678901234567890123456789012345678901234567890123456\" c=\"2\"/>",
        "<a bcdefghijklmnopqrstuvwxyzbcdefghijklmnopqrstuvwxyzbcdefghijklmn=\"1\" c=\"2\"/>",
        "<a b=\"1234567890123456789012345678901234567890123456789012345678901234567890"
        "12345678901234567890123456789012345678901234567890123\" c=\"2\" d=\"3\"/>",
        "<a b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" j=\"\" k=\"\" l=\"\" m=\"\" "
        "n=\"\" o=\"\" p=\"\" q=\"\" r=\"\" s=\"\" t=\"\" u=\"\"/>",
        "<ITEM user=\"user00001\" start_time=\"2026-12-01 00:00:00\" end_time=\"2026-12-01 "
        "01:00:00\" ip=\"10.0.0.1\" error_code=\"\xd5\xfd\xb3\xa3\xb6\xcf\xbf\xaa\" send=\"1\" "
        "recv=\"2\"/>",
    };
    for (const char* tag : tags)
        ExpectSameAttributes(tag);
}

// Long names that end at each kind of byte that ends a name, past the 16
// bytes the name search looks at once; offsets counted by hand.
TEST(XmlScanAttributes, LongNamesEndWhereTheirEndingByteIs)
{
    const struct
    {
        const char* tag;
        const char* spans;
    } cases[] = {
        {"<a abcdefghijklmnopqrst\t=\"1\"/>", "[3+20 26+1]"},
        {"<a abcdefghijklmnopqrst\r\n=\"1\">", "[3+20 27+1]"},
        {"<a abcdefghijklmnopqrst=\"1\">", "[3+20 25+1]"},
        {"<a abcdefghijklmnopqrst?x=\"1\">", "[3+20 0+0]"},
        {"<a abcdefghijklmnopqrst/=\"1\">", "[3+20 0+0]"},
        {"<a abcdefghijklmnopqrst>", "[3+20 0+0]"},
        {"<a abcdefghijklmnopqrst", "[3+20 0+0]"},
    };
    for (const auto& c : cases) {
        std::vector<xmlscan::AttributeSpan> quick;
        std::vector<xmlscan::AttributeSpan> steps;
        xmlscan::ReadAttributes(c.tag, quick);
        xmlscan::ReadAttributesInSteps(c.tag, steps);
        EXPECT_EQ(Describe(quick), c.spans) << c.tag;
        EXPECT_EQ(Describe(steps), c.spans) << c.tag;
    }
}

// Taking attributes by name in order answers for the common shape, in
// every place of the tag, and hands every other shape on.
TEST(XmlScanAttributes, TakingByNameAnswersForTheCommonShapeOnly)
{
    const struct
    {
        const char* tag;
        std::size_t taken;
    } cases[] = {
        {"<ITEM user=\"user00001\" start_time=\"2026-12-01 00:00:00\" end_time=\"\" "
         "ip=\"10.0.0.1\" error_code=\"\xd5\xfd\xb3\xa3\" send=\"1\" recv=\"2\"/>",
         7},
        {"<a b=\"&amp;\" c=\"x&\" d=\"&\"/>", 3},
        {"<a b=\"1\">", 1},
        {"<a b=\"1\"", 1},
        {"<a b=\"\"", 1},
        {"<a abcdefghijklmnopqrstuvwxyz0123=\"1\" b1=\"2\" c_d:e-f.g=\"3\"/>", 3},
        {"<a \xD5\xFD\xB3\xA3=\"\xB6\xCF\" \xB1\x5C=\"\xC4\x7C\"/>", 2},
        {"<a b=\"1\" c='2' d=\"3\"/>", 1}, // single quotes
        {"<a b=\"1\"  c=\"2\"/>", 1},      // two blanks
        {"<a b=\"1\"\tc=\"2\"/>", 1},      // a tab
        {"<a b=\"1\" c =\"2\"/>", 1},      // a blank before '='
        {"<a b=\"1\" c= \"2\"/>", 1},      // a blank after '='
        {"<a b=\"1\" c=2 d=\"3\"/>", 1},   // unquoted
        {"<a b=\"1\" c d=\"3\"/>", 1},     // no value
        {"<a b=\"1\"c=\"2\"/>", 1},        // no blank between
        {"<a b=\"1\" c=\"2", 1},           // never closed
        {"<a b=\"1\" c=\"", 1},
        {"<a b=\"1\" c=", 1},
        {"<a b=\"1\" c", 1},
        {"<a\tb=\"1\"/>", 0},
        {"<a b\"c=\"1\" d=\"2\"/>", 2}, // a quote in a name
        {"<a b?=\"1\"/>", 0},
        {"<a b/c=\"1\"/>", 0},
        {"<a/>", 0},
        {"<a>", 0},
        {"<a", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        std::vector<xmlscan::AttributeSpan> steps;
        xmlscan::ReadAttributesInSteps(c.tag, steps);
        EXPECT_EQ(ExpectSameValuesInOrder(c.tag, steps), c.taken) << c.tag;
    }
    // A name holding a byte that ends names is never taken, though the
    // bytes stand in the tag; nor an empty name.
    const std::string tag = "<a b=\"1\" c=\"2\" d?e=\"3\"/>";
    for (std::size_t pos : {std::size_t{2}, std::size_t{8}}) {
        for (const char* name : {"b=\"1\" c", "c=\"2\" d?e", "d?e", ""}) {
            std::size_t at = pos;
            xmlscan::ValueSpan value;
            EXPECT_FALSE(xmlscan::NextAttributeNamed(tag, at, name, value)) << name;
            EXPECT_EQ(at, pos);
        }
    }
}

TEST(XmlScanAttributes, GeneratedTagsReadAsThePlainWalkReadsThem)
{
    // Mostly common attributes, so that the quick step runs often and
    // hands on at every kind of byte that breaks the common shape.
    const std::string pieces[] = {" a=\"1\"",
                                  " start_time=\"2026-12-01 00:00:00\"",
                                  " bc=\"\"",
                                  " abcdefghijklmnopqr=\"x\"",
                                  " \xD5\xFD=\"\xB6\xCF\"",
                                  "\"",
                                  "'",
                                  "=",
                                  " ",
                                  "\t",
                                  "\r\n",
                                  "/",
                                  ">",
                                  "?",
                                  "a",
                                  "\xB1\x5C",
                                  " b='2'",
                                  " c=3",
                                  "\x01b=\"1\"",
                                  "\x7F",
                                  "&",
                                  " d=\"&amp;\"",
                                  " e\"f=\"1\"",
                                  " g= \"1\"",
                                  " h=\"\"\"\"",
                                  " =\"1\""};
    std::mt19937 random(20261219);
    for (int round = 0; round < 20000; ++round) {
        std::string tag = "<n";
        int length = static_cast<int>(random() % (round % 4 == 0 ? 600 : 160));
        while (static_cast<int>(tag.size()) < length)
            tag += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0)
            tag += random() % 2 == 0 ? "/>" : ">";
        ExpectSameAttributes(tag);
        if (HasFailure())
            return;
    }
}

} // namespace
