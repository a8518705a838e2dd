#include "platform/profile/PrivateProfile.h"

#include "platform/codepage/Codepage.h"
#include "platform/profile/ProfileText.h"
#include "tests/http/TestHttpServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cp936::literals;

namespace {

// One file, one lookup, one expected answer.
struct ReadCase
{
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::size_t size;
    std::string expected;
};

const std::string kDefault = "dflt";

std::vector<ReadCase> ReadCases()
{
    const std::string list = "[Version]\r\nVersion=1.3\r\n[SoftWare]\r\nSoftwareName=Korvanel\r\n";
    return {
        {"exact names", list, "Version", "Version", 128, "1.3"},
        {"section without regard to case", list, "VERSION", "Version", 128, "1.3"},
        {"key without regard to case", list, "SoftWare", "softwarename", 128, "Korvanel"},
        {"missing key gives the default", list, "Version", "Nope", 128, kDefault},
        {"missing section gives the default", list, "Nope", "Version", 128, kDefault},
        {"value trimmed of blanks", "[a]\nk = \t v w \t\n", "a", "k", 128, "v w"},
        {"blanks around names", "[ a ]\n  k  =v\n", "a", "k", 128, "v"},
        {"empty value is not the default", "[a]\nk=\n", "a", "k", 128, ""},
        {"LF-only line ends", "[a]\nk=v\n[b]\nk=w\n", "b", "k", 128, "w"},
        {"last line without line end", "[a]\r\nk=v", "a", "k", 128, "v"},
        {"first section of a name wins", "[a]\nk=1\n[a]\nk=2\n", "a", "k", 128, "1"},
        {"first key of a name wins", "[a]\nk=1\nk=2\n", "a", "k", 128, "1"},
        {"a key of another section is not seen", "[a]\nx=1\n[b]\nk=2\n", "a", "k", 128, kDefault},
        {"comment lines are skipped", "[a]\n;k=1\nk=2\n", "a", "k", 128, "2"},
        {"value keeps '=' and ';'", "[URL]\nURL=http://h/l.ini?a=1;b\n", "URL", "URL", 260,
         "http://h/l.ini?a=1;b"},
        {"value cut to size minus one", "[a]\nk=abcdef\n", "a", "k", 4, "abc"},
        {"default cut as well", "", "a", "k", 3, "df"},
        {"size 0 gives nothing", "[a]\nk=abc\n", "a", "k", 0, ""},
        {"cut never splits a character", "[a]\nk=" + "提示"_gbk + "\n", "a", "k", 4, "提"_gbk},
        {"CP936 names and values", "[" + "组"_gbk + "]\n" + "名"_gbk + "=" + "值"_gbk + "\n",
         "组"_gbk, "名"_gbk, 128, "值"_gbk},
        // 0x95 0x61 is one character; its trail byte must not fold to 'A'.
        {"trail bytes are not case-folded", "[\x95\x61]\nk=v\n", "\x95\x41", "k", 128, kDefault},
        {"one pair of double quotes stripped", "[URL]\nURL=\"http://h/list.ini\"\n", "URL", "URL",
         260, "http://h/list.ini"},
        {"one pair of single quotes stripped", "[Version]\nVersion='1.4'\n", "Version", "Version",
         128, "1.4"},
        {"quotes inside the blanks", "[a]\nk = \" v \" \n", "a", "k", 128, " v "},
        {"only the outer pair", "[a]\nk=\"\"v\"\"\n", "a", "k", 128, "\"v\""},
        {"quoted empty value", "[a]\nk=\"\"\n", "a", "k", 128, ""},
        {"stripped before the cut", "[a]\nk=\"abcdef\"\n", "a", "k", 4, "abc"},
        {"unquoted value unchanged", "[a]\nk=v\"w\n", "a", "k", 128, "v\"w"},
        {"a leading quote only is kept", "[a]\nk=\"v\n", "a", "k", 128, "\"v"},
        {"a trailing quote only is kept", "[a]\nk=v'\n", "a", "k", 128, "v'"},
        {"a lone quote is kept", "[a]\nk=\"\n", "a", "k", 128, "\""},
        {"different quotes are kept", "[a]\nk=\"v'\n", "a", "k", 128, "\"v'"},
    };
}

class ProfileFile : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_dir.Path() + name; }
    TempDir m_dir;
};

TEST_F(ProfileFile, ReadsAsThePrivateProfileFunctions)
{
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(Path("t.ini"), c.file));
        EXPECT_EQ(
            profile::GetPrivateProfileString(c.section, c.key, kDefault, c.size, Path("t.ini")),
            c.expected);
    }
}

TEST_F(ProfileFile, MissingFileGivesTheDefaults)
{
    EXPECT_EQ(profile::GetPrivateProfileString("Version", "Version", "1.0", 260, Path("none.ini")),
              "1.0");
    EXPECT_EQ(profile::GetPrivateProfileInt("SoftWare", "Reboot", 1, Path("none.ini")), 1);
}

TEST_F(ProfileFile, ReadsIntegersFromTheirLeadingDigits)
{
    struct
    {
        const char* value;
        int expected;
    } cases[] = {
        {"3", 3},       {" 42 ", 42},
        {"12abc", 12},  {"abc", 0},
        {"-5", -5},     {"+7", 7},
        {"", 99},       {"0", 0},
        {"1.9", 1},     {"99999999999", 2147483647},
        {"007", 7},     {"-99999999999", -2147483647 - 1},
        {"\"12\"", 12}, {"'3'", 3},
        {"\"\"", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(WriteFile(Path("n.ini"), std::string("[FilesNum]\nNum=") + c.value + "\n"));
        EXPECT_EQ(profile::GetPrivateProfileInt("filesnum", "NUM", 99, Path("n.ini")), c.expected);
    }
    EXPECT_EQ(profile::GetPrivateProfileInt("FilesNum", "Other", 99, Path("n.ini")), 99);
}

TEST_F(ProfileFile, WritingCreatesFileSectionAndKey)
{
    const std::string path = Path("Settings.ini");
    ASSERT_TRUE(profile::WritePrivateProfileString("Status", "FolderCount", "2", path));
    EXPECT_EQ(ReadFile(path), "[Status]\r\nFolderCount=2\r\n");
    ASSERT_TRUE(profile::WritePrivateProfileString("Status", "ActiveFolder", "1", path));
    ASSERT_TRUE(profile::WritePrivateProfileString("Folder", "1", "常用软件"_gbk, path));
    EXPECT_EQ(ReadFile(path), "[Status]\r\nFolderCount=2\r\nActiveFolder=1\r\n[Folder]\r\n1=" +
                                  "常用软件"_gbk + "\r\n");
    EXPECT_EQ(profile::GetPrivateProfileString("Folder", "1", "", 255, path), "常用软件"_gbk);
}

TEST_F(ProfileFile, WritingKeepsEverythingElseAsItWas)
{
    const std::string path = Path("keep.ini");
    const std::string before = "; a comment\n[One]\nA = 1\n  b=2\n\n[Two]\nC=3\nodd line\n";
    ASSERT_TRUE(WriteFile(path, before));
    // An existing key (other case) keeps its spelling; only its value changes.
    ASSERT_TRUE(profile::WritePrivateProfileString("one", "a", "10", path));
    EXPECT_EQ(ReadFile(path), "; a comment\n[One]\nA=10\n  b=2\n\n[Two]\nC=3\nodd line\n");
    // A new key goes after the section's last entry, before its blank lines.
    ASSERT_TRUE(profile::WritePrivateProfileString("One", "New", "x", path));
    EXPECT_EQ(ReadFile(path), "; a comment\n[One]\nA=10\n  b=2\nNew=x\n\n[Two]\nC=3\nodd line\n");
    ASSERT_TRUE(profile::WritePrivateProfileString("Two", "D", "4", path));
    EXPECT_EQ(ReadFile(path),
              "; a comment\n[One]\nA=10\n  b=2\nNew=x\n\n[Two]\nC=3\nodd line\nD=4\n");
}

TEST_F(ProfileFile, WritingAfterALastLineWithoutBreak)
{
    const std::string path = Path("nobreak.ini");
    ASSERT_TRUE(WriteFile(path, "[a]\r\nk=1"));
    ASSERT_TRUE(profile::WritePrivateProfileString("a", "j", "2", path));
    EXPECT_EQ(ReadFile(path), "[a]\r\nk=1\r\nj=2\r\n");
    ASSERT_TRUE(profile::WritePrivateProfileString("b", "k", "3", path));
    EXPECT_EQ(ReadFile(path), "[a]\r\nk=1\r\nj=2\r\n[b]\r\nk=3\r\n");
}

TEST_F(ProfileFile, AKeyAddedAfterALoneCarriageReturnReadsBack)
{
    const std::string path = Path("cr.ini");
    ASSERT_TRUE(WriteFile(path, "[Version]\r\nOther=x\nlast\r"));
    ASSERT_TRUE(profile::WritePrivateProfileString("Version", "Version", "1.4", path));
    EXPECT_EQ(ReadFile(path), "[Version]\r\nOther=x\nlast\r\r\nVersion=1.4\r\n");
    EXPECT_EQ(profile::GetPrivateProfileString("Version", "Version", "", 128, path), "1.4");
}

TEST_F(ProfileFile, AFailedWriteReportsFalse)
{
    EXPECT_FALSE(profile::WritePrivateProfileString("a", "k", "v", Path("missing/x.ini")));
    EXPECT_FALSE(FileExists(Path("missing/x.ini")));
    // A folder in place of the file: nothing to read, nothing replaced.
    ASSERT_EQ(::mkdir(Path("dir.ini").c_str(), 0700), 0);
    EXPECT_FALSE(profile::WritePrivateProfileString("a", "k", "v", Path("dir.ini")));
}

TEST_F(ProfileFile, TextsThatWouldNotReadBackAreNotWritten)
{
    const std::string path = Path("Settings.ini");
    const std::string before = "[Status]\r\nFolderCount=1\r\n";
    ASSERT_TRUE(WriteFile(path, before));
    struct
    {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Folder", "1", "name\r\n[Status]\r\nFolderCount=99"},
        {"Folder", "1", "line\nbreak"},
        {"Folder", "a\nb", "v"},
        {"Fol\rder", "1", "v"},
        {"Folder", "k=x", "v"},
        {"Fold]er", "1", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FALSE(profile::WritePrivateProfileString(c.section, c.key, c.value, path));
        EXPECT_EQ(ReadFile(path), before);
    }
    EXPECT_TRUE(profile::WritePrivateProfileString("Folder", "1", "a=b;[c]", path));
    EXPECT_EQ(profile::GetPrivateProfileString("Folder", "1", "", 255, path), "a=b;[c]");
}

TEST_F(ProfileFile, QuotesAreWrittenAsGiven)
{
    const std::string path = Path("q.ini");
    ASSERT_TRUE(profile::WritePrivateProfileString("a", "k", "\"v\"", path));
    EXPECT_EQ(ReadFile(path), "[a]\r\nk=\"v\"\r\n");
    EXPECT_EQ(profile::GetPrivateProfileString("a", "k", "", 128, path), "v");
}

TEST(ProfileText, ManyLookupsOnOneText)
{
    profile::ProfileText list(
        "[UpdateFiles]\nFile1=http://h/a\nFile2=http://h/b\n[FilesNum]\nNum=2");
    EXPECT_EQ(list.GetInt("FilesNum", "Num", 0), 2);
    EXPECT_EQ(list.GetString("UpdateFiles", "File2", "", 256), "http://h/b");
    EXPECT_EQ(list.GetString("UpdateFiles", "File3", "", 256), "");
}

} // namespace
