/*
 * Runs CXmlDoc against real files and checks the bytes on both sides of a load or a save. A test
 * gets a fresh folder from the fixture, puts bytes there with Write, works on a document and
 * compares the disk through Read. The diagnostic is checked too, since it holds the byte count
 * after a completed transfer and the system's error text after a failed one. The write-failure
 * hook is shared process state, so TearDown resets it.
 */
#include "client/storage/CXmlDoc.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace cp936::literals;

namespace {

class XmlDocFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the template has to be a writable string and
        // m_dir can only be set afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "xmldocXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // A test that stops at an ASSERT may leave a failure armed; without this reset it would
        // hit the first Write of the next test.
        sys::FailNextWriteAfterForTesting(-1);
        std::filesystem::remove_all(m_dir);
    }
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }
    void Write(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(sys::WriteFileAtomically(path, bytes));
    }
    std::string Read(const std::string& path)
    {
        std::string bytes;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a string.
        EXPECT_TRUE(sys::ReadWholeFile(path, bytes));
        return bytes;
    }

    std::filesystem::path m_dir;
};

const std::string kGbkFile = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n"
                             "<ITEM user=\"" +
                             "张三"_gbk + "\" error_code=\"" + "正常断开"_gbk +
                             "\" send=\"12\"/>\r\n</record>\r\n";

TEST_F(XmlDocFile, Gb2312FileLoadsByteForByteAndSavesIdentically)
{
    std::string path = PathOf("2026-12.xml");
    Write(path, kGbkFile);
    CXmlDoc doc;
    EXPECT_TRUE(doc.LoadFile(path));
    EXPECT_EQ(doc.GetDiagnostic(), std::to_string(kGbkFile.size()) + " bytes");
    EXPECT_EQ(doc.GetText(), kGbkFile);
    ASSERT_TRUE(doc.FindNext("record"));
    ASSERT_TRUE(doc.FindNextChild("ITEM"));
    EXPECT_EQ(doc.ReadChildAttribute("user"), "张三"_gbk);

    std::string copy = PathOf("copy.xml");
    EXPECT_TRUE(doc.SaveFile(copy));
    EXPECT_EQ(doc.GetDiagnostic(), std::to_string(kGbkFile.size()) + " bytes");
    EXPECT_EQ(Read(copy), kGbkFile);
}

TEST_F(XmlDocFile, FilesWithoutDeclarationOrDeclaringUtf8AreConverted)
{
    const std::string utf8Body = "<a t=\"中文\">文字</a>";
    // The four characters take 12 bytes in the UTF-8 body and 8 here, so the text in memory is
    // shorter than the file.
    const std::string gbkBody = "<a t=\"" + "中文"_gbk + "\">" + "文字"_gbk + "</a>";
    struct
    {
        std::string prefix;
    } cases[] = {{""},
                 {"<?xml version=\"1.0\"?>\r\n"},
                 {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"},
                 {"<?xml version=\"1.0\" encoding='utf-8'?>\r\n"}};
    for (const auto& c : cases) {
        std::string path = PathOf("u.xml");
        Write(path, c.prefix + utf8Body);
        CXmlDoc doc;
        EXPECT_TRUE(doc.LoadFile(path)) << c.prefix;
        EXPECT_EQ(doc.GetText(), c.prefix + gbkBody) << c.prefix;
        ASSERT_TRUE(doc.FindNext("a"));
        EXPECT_EQ(doc.ReadText(), "文字"_gbk);
        // Saved back as UTF-8.
        EXPECT_TRUE(doc.SaveFile(path));
        EXPECT_EQ(Read(path), c.prefix + utf8Body) << c.prefix;
    }
}

TEST_F(XmlDocFile, CharactersWithoutCp936FormBecomeQuestionMarks)
{
    std::string path = PathOf("u.xml");
    // The four bytes F0 to 80 are one UTF-8 character and become one '?'; FF cannot occur in UTF-8
    // and becomes another.
    Write(path, "<a>x\xF0\x9F\x98\x80y\xFFz</a>");
    CXmlDoc doc;
    EXPECT_TRUE(doc.LoadFile(path));
    EXPECT_EQ(doc.GetText(), "<a>x?y?z</a>");

    // Bytes that are no CP936 become '?' on the way back to UTF-8.
    doc.ParseText("<a>\x81</a>");
    // 0x81 is a lead byte, but '<' (0x3C) is below the lowest trail byte 0x40, so only the lead
    // byte is replaced and the end tag survives.
    EXPECT_TRUE(doc.SaveFile(path));
    EXPECT_EQ(Read(path), "<a>?</a>");
}

TEST_F(XmlDocFile, OtherEncodingsAreLeftAsTheyAre)
{
    std::string path = PathOf("l.xml");
    // A lone E9 before '<' is neither valid UTF-8 nor a CP936 pair, so any conversion would show
    // as a changed byte.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
    Write(path, bytes);
    CXmlDoc doc;
    EXPECT_TRUE(doc.LoadFile(path));
    EXPECT_EQ(doc.GetText(), bytes);
}

TEST_F(XmlDocFile, MissingFileLeavesTheDocumentAsItWas)
{
    CXmlDoc doc;
    doc.ParseText("<keep/>");
    ASSERT_TRUE(doc.FindNext("keep"));
    // The failed read must touch neither text nor cursor; only the diagnostic changes.
    EXPECT_FALSE(doc.LoadFile(PathOf("missing.xml")));
    EXPECT_EQ(doc.GetDiagnostic(), "No such file or directory");
    EXPECT_EQ(doc.GetText(), "<keep/>");
    EXPECT_EQ(doc.GetTagName(), "keep");

    CXmlDoc fresh;
    EXPECT_FALSE(fresh.LoadFile(m_dir.string())); // a folder
    EXPECT_EQ(fresh.GetDiagnostic(), "Is a directory");
    EXPECT_FALSE(fresh.FindNext());
}

TEST_F(XmlDocFile, LoadDiagnosticCarriesTheParseMessage)
{
    std::string path = PathOf("d.xml");
    Write(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    CXmlDoc doc;
    // False means not well-formed here, not unreadable: the file was read, and 39 bytes of
    // declaration plus CR LF make the 41.
    EXPECT_FALSE(doc.LoadFile(path));
    EXPECT_EQ(doc.GetDiagnostic(), "41 bytes, No root element");

    Write(path, "");
    EXPECT_FALSE(doc.LoadFile(path));
    EXPECT_EQ(doc.GetDiagnostic(), "0 bytes, Empty document");
    EXPECT_EQ(doc.GetText(), "");
}

TEST_F(XmlDocFile, FailedSaveLeavesTheOldFileIntact)
{
    std::string path = PathOf("config.xml");
    Write(path, kGbkFile);
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadFile(path));
    ASSERT_TRUE(doc.FindNext("record"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.InsertElement("ITEM"));
    ASSERT_TRUE(doc.WriteAttribute("user", "x"));

    // The write breaks off after 20 bytes. The hook works once, which is why the save further down
    // succeeds without a reset.
    sys::FailNextWriteAfterForTesting(20);
    EXPECT_FALSE(doc.SaveFile(path));
    EXPECT_EQ(doc.GetDiagnostic(), "No space left on device");
    EXPECT_EQ(Read(path), kGbkFile);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind

    // Document and cursor are unchanged; the next save goes through.
    EXPECT_EQ(doc.GetTagName(), "ITEM");
    EXPECT_TRUE(doc.SaveFile(path));
    EXPECT_EQ(Read(path), doc.GetText());
    EXPECT_EQ(doc.GetTagName(), "ITEM");
}

TEST_F(XmlDocFile, SaveIntoMissingFolderFails)
{
    CXmlDoc doc;
    doc.ParseText("<a/>");
    EXPECT_FALSE(doc.SaveFile(PathOf("no/such/folder/a.xml")));
    EXPECT_EQ(doc.GetDiagnostic(), "No such file or directory");
}

TEST_F(XmlDocFile, EmptyDocumentSavesAnEmptyFile)
{
    std::string path = PathOf("e.xml");
    // With old content in place, an empty result proves that the file was replaced and not left
    // alone.
    Write(path, "old");
    CXmlDoc doc;
    EXPECT_TRUE(doc.SaveFile(path));
    EXPECT_EQ(doc.GetDiagnostic(), "0 bytes");
    EXPECT_EQ(Read(path), "");
}

TEST_F(XmlDocFile, NewRecordFileHasFourLines)
{
    std::string path = PathOf("2026-11.xml");
    CXmlDoc doc;
    // ParseText returns false for a bare declaration, as there is no root yet, but it keeps the
    // text for the edits to build on. The order of calls matters: Descend makes record the parent,
    // so the next append lands inside it, and WriteAttribute then works on that new ITEM.
    doc.ParseText("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    ASSERT_TRUE(doc.AppendElement("record"));
    ASSERT_TRUE(doc.Descend());
    ASSERT_TRUE(doc.AppendElement("ITEM"));
    for (const char* name : {"user", "start_time", "end_time", "ip", "error_code", "send", "recv"})
        ASSERT_TRUE(doc.WriteAttribute(name, ""));
    ASSERT_TRUE(doc.Ascend());
    ASSERT_TRUE(doc.SaveFile(path));
    EXPECT_EQ(Read(path), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n"
                          "<ITEM user=\"\" start_time=\"\" end_time=\"\" ip=\"\" error_code=\"\" "
                          "send=\"\" recv=\"\"/>\r\n</record>\r\n");
}

} // namespace
