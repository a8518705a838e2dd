#include "client/records/RecordFile.h"

#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "tests/support/TempProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace cp936::literals;
using records::RecordEntry;
using records::RecordFile;
using Status = records::RecordFile::Status;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
const std::string kTail = "</record>\r\n";

RecordEntry Closed(const std::string& user, const std::string& start, const std::string& end)
{
    return {user, start, end, "10.64.0.2", "正常断开"_gbk, "100", "2000"};
}

class RecordFileTest : public ::testing::Test
{
protected:
    std::string Path() const { return m_folder.Path() + "2024-03.xml"; }
    void Write(const std::string& bytes) const
    {
        ASSERT_TRUE(sys::WriteFileAtomically(Path(), bytes));
    }
    std::string Read() const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(Path(), bytes));
        return bytes;
    }

    TempProgramFolder m_folder;
    const RecordEntry m_newer = Closed("bob", "2024-03-06 09:00:00", "2024-03-06 10:00:00");
    const RecordEntry m_older = Closed("用户"_gbk, "2024-03-05 08:07:09", "2024-03-05 08:30:00");
};

TEST_F(RecordFileTest, EntriesWriteOneLineEachInTheirFixedOrder)
{
    EXPECT_EQ(records::RecordLine(m_older),
              "<ITEM user=\"" + "用户"_gbk +
                  "\" start_time=\"2024-03-05 08:07:09\" end_time=\"2024-03-05 08:30:00\" "
                  "ip=\"10.64.0.2\" error_code=\"" +
                  "正常断开"_gbk + "\" send=\"100\" recv=\"2000\"/>\r\n");
    RecordFile file;
    EXPECT_EQ(file.Text(), kHead + kTail);
    file.InsertFirst(m_older);
    file.InsertFirst(m_newer);
    EXPECT_EQ(file.Text(),
              kHead + records::RecordLine(m_newer) + records::RecordLine(m_older) + kTail);
}

TEST_F(RecordFileTest, AFileInTheClientsLayoutReadsBackEveryEntryAndEveryByte)
{
    RecordEntry odd = m_older;
    odd.user = "a\"b<c>&'d";
    const std::string bytes =
        kHead + records::RecordLine(m_newer) + records::RecordLine(odd) + kTail;
    EXPECT_NE(bytes.find("user=\"a&quot;b&lt;c&gt;&amp;&apos;d\""), std::string::npos);
    Write(bytes);

    RecordFile file;
    ASSERT_EQ(file.Load(Path()), Status::WellFormed);
    ASSERT_EQ(file.Entries().size(), 2u);
    EXPECT_EQ(file.Entries()[0], m_newer);
    EXPECT_EQ(file.Entries()[1], odd);
    EXPECT_EQ(file.Text(), bytes);
}

TEST_F(RecordFileTest, TheTopReadLeavesTheOtherLinesAsTheyWere)
{
    // A character reference the writer would not produce: carried, not rewritten.
    const std::string older = "<ITEM user=\"&#65;\" start_time=\"2024-03-01 10:00:00\" "
                              "end_time=\"\" ip=\"\" error_code=\"\" send=\"\" recv=\"\"/>\r\n";
    RecordEntry open = m_newer;
    open.endTime.clear();
    open.errorCode.clear();
    Write(kHead + records::RecordLine(open) + older + kTail);

    RecordFile file;
    ASSERT_EQ(file.LoadTop(Path()), Status::WellFormed);
    ASSERT_EQ(file.Entries().size(), 1u);
    EXPECT_EQ(file.Entries()[0], open);
    const std::string sent = "5", received = "6";
    ASSERT_TRUE(file.CloseTop("2024-03-06 11:00:00", "正常断开"_gbk, &sent, &received));
    EXPECT_FALSE(file.CloseTop("2024-03-06 12:00:00", "非法断开"_gbk));
    ASSERT_TRUE(file.Save(Path()));

    RecordEntry closed = open;
    closed.endTime = "2024-03-06 11:00:00";
    closed.errorCode = "正常断开"_gbk;
    closed.send = "5";
    closed.recv = "6";
    EXPECT_EQ(Read(), kHead + records::RecordLine(closed) + older + kTail);
}

TEST_F(RecordFileTest, AWellFormedFileInAnotherLayoutIsReadThroughTheDocument)
{
    // Indented, attributes in another order, an empty root written short.
    const std::string indented =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n"
        "  <ITEM start_time=\"2024-03-06 09:00:00\" user=\"bob\" end_time=\"2024-03-06 10:00:00\" "
        "ip=\"10.64.0.2\" error_code=\"" +
        "正常断开"_gbk + "\" send=\"100\" recv=\"2000\"/>\r\n</record>\r\n";
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t entries;
    };
    const Case cases[] = {
        {"indented", indented, 1},
        {"short root", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record/>\r\n", 0},
        // Read as UTF-8, as the document reads every file without a declaration.
        {"no declaration",
         "<record>\r\n" + cp936::ToUtf8(records::RecordLine(m_newer)) + "</record>\r\n", 1},
    };
    for (const Case& c : cases) {
        Write(c.text);
        RecordFile file;
        ASSERT_EQ(file.Load(Path()), Status::WellFormed) << c.name;
        ASSERT_EQ(file.Entries().size(), c.entries) << c.name;
        if (c.entries == 1) {
            EXPECT_EQ(file.Entries()[0], m_newer) << c.name;
        }
        // Written back in the client's layout.
        file.InsertFirst(m_older);
        std::string expected = kHead + records::RecordLine(m_older);
        if (c.entries == 1)
            expected += records::RecordLine(m_newer);
        EXPECT_EQ(file.Text(), expected + kTail) << c.name;
    }
}

TEST_F(RecordFileTest, ALaterLineInAnotherLayoutStillLetsTheTopBeClosed)
{
    const std::string later = "<ITEM  user=\"x\" start_time=\"2024-03-01 10:00:00\" "
                              "end_time=\"2024-03-01 11:00:00\" ip=\"\" error_code=\"\" "
                              "send=\"\" recv=\"\"/>\r\n";
    RecordEntry open = m_newer;
    open.endTime.clear();
    Write(kHead + records::RecordLine(open) + later + kTail);
    RecordFile file;
    ASSERT_EQ(file.LoadTop(Path()), Status::WellFormed);
    ASSERT_TRUE(file.CloseTop("2024-03-06 11:00:00", "非法断开"_gbk));
    EXPECT_NE(file.Text().find(later), std::string::npos);
}

TEST_F(RecordFileTest, BrokenFilesSayWhatWasRead)
{
    const std::string broken = kHead + records::RecordLine(m_newer) + "<ITEM ";
    Write(broken);
    RecordFile top;
    EXPECT_EQ(top.LoadTop(Path()), Status::NotWellFormed);
    ASSERT_EQ(top.Entries().size(), 1u);
    EXPECT_EQ(top.Entries()[0], m_newer);
    // The damaged rest is carried, not dropped.
    top.InsertFirst(m_older);
    EXPECT_EQ(top.Text(),
              kHead + records::RecordLine(m_older) + records::RecordLine(m_newer) + "<ITEM ");

    RecordFile all;
    EXPECT_EQ(all.Load(Path()), Status::NotWellFormed);

    Write(kHead + records::RecordLine(m_newer));
    EXPECT_EQ(all.Load(Path()), Status::NotWellFormed) << "no end tag";
}

TEST_F(RecordFileTest, MissingAndUnreadableFilesAreNeitherReadNorToBeWritten)
{
    RecordFile file;
    EXPECT_EQ(file.Load(Path()), Status::Missing);
    std::filesystem::create_directory(Path());
    EXPECT_EQ(file.LoadTop(Path()), Status::Missing) << "a folder";
    std::filesystem::remove(Path());

    constexpr std::uintmax_t kSize = std::uintmax_t{5} << 30;
    Write(kHead);
    std::filesystem::resize_file(Path(), kSize);
    EXPECT_EQ(file.LoadTop(Path()), Status::Unreadable);
    EXPECT_EQ(file.Load(Path()), Status::Unreadable);
}

TEST_F(RecordFileTest, EraseRemovesOnlyTheEntryAtItsIndex)
{
    const RecordEntry third = Closed("carol", "2024-03-01 10:00:00", "2024-03-01 11:00:00");
    Write(kHead + records::RecordLine(m_newer) + records::RecordLine(m_older) +
          records::RecordLine(third) + kTail);
    RecordFile file;
    ASSERT_EQ(file.Load(Path()), Status::WellFormed);
    file.Erase(1);
    file.Erase(7);
    ASSERT_TRUE(file.Save(Path()));
    EXPECT_EQ(Read(), kHead + records::RecordLine(m_newer) + records::RecordLine(third) + kTail);
}

TEST_F(RecordFileTest, AHeadReadOfALargeFileCarriesTheRestUnreadAndWritesItBack)
{
    RecordEntry open = m_newer;
    open.endTime.clear();
    open.errorCode.clear();
    RecordEntry longUser = open;
    longUser.user.assign(70000, 'u');
    std::string older;
    for (int i = 0; older.size() < 100000; ++i)
        older += records::RecordLine(
            Closed("u" + std::to_string(i), "2024-03-01 10:00:00", "2024-03-01 11:00:00"));
    struct Case
    {
        const char* name;
        RecordEntry top;
        bool restUnread;
    };
    const Case cases[] = {
        {"a short top entry", open, true},
        {"a top entry longer than a head", longUser, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = kHead + records::RecordLine(c.top) + older + kTail;
        Write(bytes);
        RecordFile file;
        ASSERT_EQ(file.LoadTop(Path(), RecordFile::Verdict::Head), Status::WellFormed) << c.name;
        ASSERT_EQ(file.Entries().size(), 1u) << c.name;
        EXPECT_EQ(file.Entries()[0], c.top) << c.name;
        EXPECT_EQ(file.Text(), bytes) << c.name;
        file.InsertFirst(m_older);
        ASSERT_TRUE(file.Save(Path())) << c.name;
        const std::string saved =
            kHead + records::RecordLine(m_older) + records::RecordLine(c.top) + older + kTail;
        EXPECT_TRUE(Read() == saved) << c.name;
        // Once the unread rest is copied its file is closed: nothing is left
        // to write a second time. A file read whole can be written again.
        EXPECT_EQ(file.Save(Path()), !c.restUnread) << c.name;
        EXPECT_TRUE(file.Text() == (c.restUnread ? "" : saved)) << c.name;
        EXPECT_TRUE(Read() == saved) << c.name;
    }
}

TEST_F(RecordFileTest, AHeadReadSaysOfBytesAfterTheRootWhatAWholeReadSays)
{
    // The root's end tag ends exactly where a head read of some power of
    // two stops, and more follows it.
    for (std::size_t headRead = 4096; headRead <= 65536; headRead *= 2) {
        RecordEntry top = m_newer;
        const std::size_t line = records::RecordLine(top).size();
        top.user.append(headRead - kHead.size() - kTail.size() - line, 'u');
        const std::string bytes = kHead + records::RecordLine(top) + kTail;
        ASSERT_EQ(bytes.size(), headRead);
        Write(bytes + std::string(headRead, ' ') + "<junk/>");
        RecordFile file;
        EXPECT_EQ(file.LoadTop(Path(), RecordFile::Verdict::Head), Status::NotWellFormed)
            << headRead;
        ASSERT_EQ(file.Entries().size(), 1u) << headRead;
        EXPECT_EQ(file.Entries()[0], top) << headRead;
    }
}

TEST_F(RecordFileTest, ACheckedReadReadsTheTopEvenWhenAllItHoldsWasCheckedBefore)
{
    // An entry added by hand on top, a close checking what lies under it,
    // then the hand entry deleted: what is left is exactly the bytes the
    // close checked, and its top is the open entry to close next.
    RecordEntry open = m_newer;
    open.endTime.clear();
    open.errorCode.clear();
    const std::string under = records::RecordLine(open) + records::RecordLine(m_older) + kTail;
    RecordFile file;
    Write(kHead + records::RecordLine(m_newer) + under);
    ASSERT_EQ(file.LoadTop(Path()), Status::WellFormed);
    Write(kHead + under);
    ASSERT_EQ(file.LoadTop(Path()), Status::WellFormed);
    ASSERT_EQ(file.Entries().size(), 1u);
    EXPECT_EQ(file.Entries()[0], open);
    EXPECT_TRUE(file.CloseTop("2024-03-06 11:00:00", "正常断开"_gbk));
}

TEST_F(RecordFileTest, ACheckedReadTrustsOnlyTheBytesItCheckedBefore)
{
    RecordEntry open = m_newer;
    open.endTime.clear();
    open.errorCode.clear();
    std::string older;
    for (int i = 0; i < 20; ++i)
        older += records::RecordLine(
            Closed("u" + std::to_string(i), "2024-03-01 10:00:00", "2024-03-01 11:00:00"));
    const std::string closed = records::RecordLine(m_older);
    // As long as the lines it replaces, so that only their bytes tell.
    std::string leftOpen = older;
    leftOpen.replace(leftOpen.find("/>", 500), 2, " >");
    struct Case
    {
        const char* name;
        std::string afterTop;
        Status status;
    };
    const Case cases[] = {
        {"the same lines", closed + older + kTail, Status::WellFormed},
        {"a line before them", records::RecordLine(m_newer) + closed + older + kTail,
         Status::WellFormed},
        {"nothing but the end tag", kTail, Status::WellFormed},
        {"an element left open before them", "<ITEM user=\"x\">\r\n" + closed + older + kTail,
         Status::NotWellFormed},
        {"an element left open among them", closed + leftOpen + kTail, Status::NotWellFormed},
        {"the end tag gone", closed + older, Status::NotWellFormed},
    };
    // One file object throughout, as the connection's closes use.
    RecordFile file;
    for (const Case& c : cases) {
        // The close before: it checks the lines after its top entry.
        Write(kHead + records::RecordLine(open) + closed + older + kTail);
        ASSERT_EQ(file.LoadTop(Path()), Status::WellFormed) << c.name;
        Write(kHead + records::RecordLine(open) + c.afterTop);
        EXPECT_EQ(file.LoadTop(Path()), c.status) << c.name;
        EXPECT_EQ(RecordFile().LoadTop(Path()), c.status) << c.name << ": a fresh file object";
        ASSERT_EQ(file.Entries().size(), 1u) << c.name;
        EXPECT_EQ(file.Entries()[0], open) << c.name;
    }
}

} // namespace
