#include "services/pppd/PppdLinkRecord.h"

#include "tests/services/pppd/PppdTestRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace pppd;

LinkRecord Sample()
{
    LinkRecord r;
    r.handle = 0x00AB000000000007ULL;
    r.entryName = "\xBF\xED\xB4\xF8 line\n2";
    r.userName = "a b#c";
    r.device = {"pppoe", "eth0"};
    r.pid = 4242;
    r.ifname = "ppp0";
    r.local = "10.1.2.3";
    r.remote = "10.1.2.1";
    r.connectedNs = 123456789012345;
    return r;
}

TEST(PppdLinkRecord, RoundTripsEveryField)
{
    LinkRecord back;
    ASSERT_TRUE(ParseLinkRecord(SerializeLinkRecord(Sample()), back));
    const LinkRecord r = Sample();
    EXPECT_EQ(back.handle, r.handle);
    EXPECT_EQ(back.entryName, r.entryName);
    EXPECT_EQ(back.userName, r.userName);
    EXPECT_EQ(back.device.deviceType, r.device.deviceType);
    EXPECT_EQ(back.device.deviceName, r.device.deviceName);
    EXPECT_EQ(back.pid, r.pid);
    EXPECT_EQ(back.ifname, r.ifname);
    EXPECT_EQ(back.local, r.local);
    EXPECT_EQ(back.remote, r.remote);
    EXPECT_EQ(back.connectedNs, r.connectedNs);
}

TEST(PppdLinkRecord, RefusesDamage)
{
    const std::string good = SerializeLinkRecord(Sample());
    const std::string header = good.substr(0, good.find('\n') + 1);
    const std::string cases[] = {
        "",
        header,
        "korvanel-pppd-link 2\n" + good.substr(header.size()),
        good.substr(0, good.size() - 1),                           // cut short
        good + "extra\n",                                          // more than one line
        header + "0" + good.substr(good.find(' ', header.size())), // handle 0
        header + "7 x41 x41 x41 x41 -1 x41 x41 x41 5\n",           // no pid
        header + "7 x41 x41 x41 x41 9 x4 x41 x41 5\n",             // odd hex
        header + "7 x41 x41 x41 x41 9 x41 x41 x41\n",              // a field missing
    };
    for (const std::string& text : cases) {
        LinkRecord r;
        EXPECT_FALSE(ParseLinkRecord(text, r)) << text;
    }
}

TEST(PppdLinkRecord, LinkNamesAndTheirHandles)
{
    EXPECT_EQ(LinkName(42), "korvanel-42");
    EXPECT_EQ(HandleOfLinkName("korvanel-42"), 42u);
    EXPECT_EQ(HandleOfLinkName(LinkName(0xFFFFFFFFFFFFFFFFULL)), 0xFFFFFFFFFFFFFFFFULL);
    for (const char* name : {"", "korvanel-", "korvanel-042", "korvanel-+4", "korvanel-4x",
                             "korvanel-0", "other-42", "korvanel-99999999999999999999"})
        EXPECT_EQ(HandleOfLinkName(name), 0u) << name;
}

TEST(PppdLinkRecord, TheRunFolderKeepsGoodRecordsAndDropsDamagedOnes)
{
    PppdTestRoot root;
    const std::string dir = (root.Root() / "lined").string();
    ASSERT_TRUE(SaveLinkRecord(dir, Sample()));
    root.Write("lined/link.99", "damaged");
    root.Write("lined/line.sock.note", "not a record");
    const std::vector<LinkRecord> records = LoadLinkRecords(dir);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, Sample().handle);
    EXPECT_FALSE(std::filesystem::exists(root.Root() / "lined/link.99"));
    EXPECT_TRUE(std::filesystem::exists(root.Root() / "lined/line.sock.note"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(LinkRecordPath(dir, Sample().handle).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RemoveLinkRecord(dir, Sample().handle);
    EXPECT_TRUE(LoadLinkRecords(dir).empty());
}

TEST(PppdLinkRecord, PppdPidFileNamesItsProcess)
{
    PppdTestRoot root;
    const std::string dir = (root.Root() / "run").string();
    EXPECT_EQ(PidInPppdPidFile(dir, 5), 0);
    root.Write("run/ppp-korvanel-5.pid", "1234\nppp0\n");
    EXPECT_EQ(PidInPppdPidFile(dir, 5), 1234);
    root.Write("run/ppp-korvanel-5.pid", "12x4\nppp0\n");
    EXPECT_EQ(PidInPppdPidFile(dir, 5), 0);
}

} // namespace
