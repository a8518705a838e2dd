#include "tests/storage/XmlDocFuzzScript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

// Inputs the fuzz targets found, kept as they were: "parse-*" files go
// through the ParseText checks, "edit-*" files through the edit script.
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XmlDocRegression, FuzzFindingsStayFixed)
{
    const std::filesystem::path folder =
        std::filesystem::path(KORVANEL_TEST_DATA) / "storage/xmldoc";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::string bytes = ReadFile(entry.path());
        if (name.rfind("parse-", 0) == 0) {
            EXPECT_EQ(xmlfuzz::CheckParse(bytes), "") << name;
            ++files;
        } else if (name.rfind("edit-", 0) == 0) {
            EXPECT_EQ(xmlfuzz::CheckEdits(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size()),
                      "")
                << name;
            ++files;
        }
    }
    EXPECT_GE(files, 1) << "no kept inputs found in " << folder;
}

// The finding itself, written out: a start tag that ends in "/>" without
// being empty keeps its shape when an attribute is added.
TEST(XmlDocRegression, AttributeAddedToATagEndingInSlashThatIsNotEmpty)
{
    struct
    {
        const char* text;
        const char* expected;
        bool result;
    } cases[] = {
        // The '/' follows a quote that closes no value.
        {"<U x='1' y'/></U>", "<U x='1' y'/ a=\"v\"></U>", true},
        // The '/' follows an attribute name.
        {"<U b/></U>", "<U b/ a=\"v\"></U>", true},
        // An unquoted value takes the '/': the attribute goes after it.
        {"<U b=c/></U>", "<U b=c/ a=\"v\"></U>", true},
        // Empty elements keep the attribute before "/>".
        {"<U b='1' />", "<U b='1' a=\"v\" />", true},
    };
    for (const auto& c : cases) {
        CXmlDoc doc;
        doc.ParseText(c.text);
        ASSERT_TRUE(doc.FindNext("U")) << c.text;
        EXPECT_EQ(doc.WriteAttribute("a", "v"), c.result) << c.text;
        EXPECT_EQ(doc.GetText(), c.expected);
        CXmlDoc fresh;
        fresh.ParseText(doc.GetText());
        std::string p1, p2;
        EXPECT_EQ(SnapshotIndex(doc, p1), SnapshotIndex(fresh, p2)) << c.text;
    }
    // A value given to an attribute without one would make the tag empty:
    // refused, the document left as it was.
    CXmlDoc doc;
    doc.ParseText("<U a/></U>");
    ASSERT_TRUE(doc.FindNext("U"));
    EXPECT_FALSE(doc.WriteAttribute("a", "v"));
    EXPECT_EQ(doc.GetText(), "<U a/></U>");
}

// The finding itself: the whitespace rule puts a child of an element
// without an end tag behind the whitespace that follows its start tag,
// which is outside the element; the element is stretched to cover it, so
// that the child lies inside its parent, and deleting it takes the text
// back to what it was.
TEST(XmlDocRegression, ChildOfAnUnendedElementStaysInsideIt)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.ParseText("<r><a> \r\n<b/></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.AppendChildElement("c"));
    EXPECT_EQ(doc.GetText(), "<r><a> \r\n<c/>\r\n<b/></r>");
    EXPECT_EQ(xmlfuzz::CheckDocument(doc), "");
    XmlElementRecord a = doc.GetRecord(doc.GetMainPos());
    EXPECT_EQ(a.start + a.length, 15u); // through the new line
    ASSERT_TRUE(doc.DeleteCurrentChild());
    EXPECT_EQ(doc.GetText(), "<r><a> \r\n<b/></r>");
    EXPECT_EQ(xmlfuzz::CheckDocument(doc), "");
}

} // namespace
