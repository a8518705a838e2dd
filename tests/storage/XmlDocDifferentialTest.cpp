#include "client/storage/CXmlDoc.h"
#include "tests/storage/XmlDocGenerator.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

// CXmlDoc against pugixml on generated documents. Where the two definitions
// of well-formedness legitimately differ, the generator stays out of the way
// and the difference is pinned down by a test of its own below.
namespace {

struct Element
{
    int depth;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    bool operator==(const Element&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Element& e)
{
    os << e.depth << ":" << e.name;
    for (const auto& [name, value] : e.attributes)
        os << " " << name << "=[" << value << "]";
    return os;
}

// Pre-order walk with the cursor: FindNext over a level, Descend into each.
void Walk(CXmlDoc& doc, int depth, std::vector<Element>& out)
{
    while (doc.FindNext()) {
        Element e{depth, doc.GetTagName(), {}};
        std::string name, value;
        for (int i = 0; doc.GetAttributeAt(i, name, value); ++i)
            e.attributes.emplace_back(name, value);
        // Reads by name, last to first and then first to last, must give
        // what the reads by position gave.
        for (auto it = e.attributes.rbegin(); it != e.attributes.rend(); ++it)
            EXPECT_EQ(doc.ReadAttribute(it->first), it->second) << e;
        for (const auto& [attribute, expected] : e.attributes)
            EXPECT_EQ(doc.ReadAttribute(attribute), expected) << e;
        // And into one string kept from read to read, in both orders.
        std::string kept;
        for (auto it = e.attributes.rbegin(); it != e.attributes.rend(); ++it) {
            EXPECT_TRUE(doc.ReadAttribute(it->first, kept)) << e;
            EXPECT_EQ(kept, doc.ReadAttribute(it->first)) << e;
        }
        for (const auto& [attribute, expected] : e.attributes) {
            EXPECT_TRUE(doc.ReadAttribute(attribute, kept)) << e;
            EXPECT_EQ(kept, doc.ReadAttribute(attribute)) << e;
        }
        out.push_back(e);
        ASSERT_TRUE(doc.Descend());
        Walk(doc, depth + 1, out);
        ASSERT_TRUE(doc.Ascend());
    }
}

void Walk(const pugi::xml_node& node, int depth, std::vector<Element>& out)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        Element e{depth, child.name(), {}};
        for (pugi::xml_attribute a : child.attributes())
            e.attributes.emplace_back(a.name(), a.value());
        out.push_back(e);
        Walk(child, depth + 1, out);
    }
}

// Escapes only, so that pugixml keeps attribute values and line ends as
// they are written (CXmlDoc does not normalise them).
constexpr unsigned kPugiOptions = pugi::parse_escapes;

bool PugiWellFormed(const std::string& text, pugi::xml_document& doc)
{
    return doc.load_buffer(text.data(), text.size(), kPugiOptions, pugi::encoding_utf8).status ==
           pugi::status_ok;
}

TEST(XmlDocDifferential, GeneratedDocumentsAgreeWithPugixml)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        XmlDocGenerator gen(seed);
        XmlDocGenerator::Document d = gen.Make();
        pugi::xml_document pugi;
        ASSERT_TRUE(PugiWellFormed(d.text, pugi)) << "generator made a bad document: " << d.text;
        CXmlDoc doc;
        ASSERT_TRUE(doc.ParseText(d.text)) << doc.GetDiagnostic() << "\n" << d.text;
        EXPECT_EQ(doc.GetDiagnostic(), "");

        std::vector<Element> ours, theirs;
        Walk(doc, 0, ours);
        Walk(pugi, 0, theirs);
        ASSERT_EQ(ours, theirs) << "seed " << seed << "\n" << d.text;
    }
}

// Broken variants of generated documents: both must reject every one.
TEST(XmlDocDifferential, BrokenDocumentsAreRejectedByBoth)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        XmlDocGenerator gen(seed);
        XmlDocGenerator::Document d = gen.Make();
        std::vector<std::string> broken;
        // Cut inside the root element.
        std::size_t cut =
            d.rootStart + 1 +
            static_cast<std::size_t>(gen.Rand(static_cast<int>(d.rootEnd - d.rootStart - 1)));
        broken.push_back(d.text.substr(0, cut));
        if (!d.endTags.empty()) {
            const auto& end =
                d.endTags[static_cast<std::size_t>(gen.Rand(static_cast<int>(d.endTags.size())))];
            // An end tag left out, and one with the wrong name.
            broken.push_back(d.text.substr(0, end.start) + d.text.substr(end.start + end.length));
            broken.push_back(d.text.substr(0, end.start) + "</wrong-name>" +
                             d.text.substr(end.start + end.length));
        }
        if (!d.boundaries.empty()) {
            // Bad markup between the root's contents.
            static const char* const kBad[] = {"</stray>", "<1/>", "<!x>", "<!-x>", "<![x>"};
            std::size_t at = d.boundaries[static_cast<std::size_t>(
                gen.Rand(static_cast<int>(d.boundaries.size())))];
            broken.push_back(d.text.substr(0, at) + kBad[gen.Rand(5)] + d.text.substr(at));
        }
        // Markup the text ends inside of (placed at the end, so that nothing
        // later can close it).
        static const char* const kOpen[] = {
            "<!-- open", "<![CDATA[ open", "<?pi open", "<e a=\"open", "<e", "</e", "<!DOCTYPE e"};
        broken.push_back(d.text + kOpen[gen.Rand(7)]);
        broken.push_back(d.text.substr(0, d.rootStart)); // prolog alone: no root

        for (const std::string& text : broken) {
            pugi::xml_document pugi;
            CXmlDoc doc;
            bool theirs = PugiWellFormed(text, pugi);
            bool ours = doc.ParseText(text);
            EXPECT_EQ(ours, theirs) << doc.GetDiagnostic() << "\n" << text;
            EXPECT_FALSE(ours) << text;
            EXPECT_NE(doc.GetDiagnostic(), "") << text;
        }
    }
}

// The classes of documents where the two definitions differ on purpose.
struct Difference
{
    const char* text;
    bool ours;
    const char* why;
};

const Difference kDifferences[] = {
    // A root element must stand alone here; pugixml takes any number.
    {"<a/><b/>", false, "more than one top-level element"},
    // Only the quoting of attribute values is checked inside a start tag.
    {"<a b c=\"1\"></a>", true, "attribute without a value"},
    {"<a b=1></a>", true, "unquoted attribute value"},
    {"<a b='1'c='2'></a>", true, "attributes without whitespace between"},
    {"<a \"x\"></a>", true, "a quote that does not follow '='"},
    {"<a~></a~>", true, "name characters beyond XML's"},
    {"<{a></{a>", true, "name start characters from 'a' to 0x7F"},
    // End tags: the name is matched, the rest up to '>' is passed over.
    {"<a></a b>", true, "text after the name in an end tag"},
    // Markup recognised by its first letters only.
    {"<a><![Cx]]></a>", true, "a CDATA opening that is not \"<![CDATA[\""},
    {"<!ELEMENT a ANY><a/>", true, "a markup declaration outside a document type"},
    {"<a><!DOCTYPE a></a>", true, "a document type inside an element"},
    {"<a><? x?></a>", true, "a processing instruction without a target"},
    // Inside a document type only declarations are passed over; a quote in
    // a comment there opens a quoted stretch.
    {"<!DOCTYPE a [<!-- it's -->]><a/>", false, "a quote inside a comment in a document type"},
    // Two-byte characters are whole characters here; pugixml reads bytes.
    {"<\xB1\x5C/>", true, "a GBK name whose trail byte is not a name byte"},
};

TEST(XmlDocDifferential, KnownDifferences)
{
    for (const Difference& d : kDifferences) {
        std::string text = d.text;
        pugi::xml_document pugi;
        CXmlDoc doc;
        EXPECT_EQ(doc.ParseText(text), d.ours) << d.why;
        EXPECT_NE(PugiWellFormed(text, pugi), d.ours) << d.why;
    }
}

} // namespace
