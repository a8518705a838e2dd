#include "platform/codepage/Codepage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileSyntax.h"
#include "platform/profile/ProfileText.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace cp936::literals;

namespace {

// Texts with the quirks a hand-edited or foreign file has.
std::vector<std::string> StartTexts()
{
    return {
        "",
        "[Status]\r\nActiveFolder=0\r\n",
        "[Status]\nActiveFolder=0\n[Folder]\n1=a\n",
        "[Status]\r\nActiveFolder=0", // no break at the end
        "k=v\n[Status]\nx=1\nx\r",    // lone CR at the end, LF file
        "x\r",                        // no LF at all
        "; note\r\n[status]\r\n  activefolder = 3 \r\n\r\n\r\n[Folder]\r\n",
        "[Folder]\n1=a\n[Folder]\n2=b\n",               // a second section of a name
        "[1]\r\n1=x\r\n;2=y\r\n\r\n[2]\r\n",            // comment and blank lines at the end
        "[ 1 ]\r\n 1n = /a \r\n[abc\r\n1=z\r\n",        // blanks in names, open header
        "[" + "组"_gbk + "]\r\n" + "名"_gbk + "=1\r\n", // CP936 names
    };
}

std::vector<std::vector<profile::ProfileEntry>> EntryLists()
{
    return {
        {{"Status", "ActiveFolder", "2"}},
        {{"Status", "ActiveFolder", "1"},
         {"Status", "IsSmallIconView", "0"},
         {"Status", "FolderCount", "3"},
         {"Folder", "1", "常用软件"_gbk},
         {"Folder", "2", "g"},
         {"ItemCount", "1", "2"},
         {"1", "1", "a"},
         {"1", "1n", "/a"},
         {"1", "2", "b"},
         {"1", "2n", "/b"},
         {"2", "1", "c"},
         {"2", "1n", "/c"}},
        {{"status", "ACTIVEFOLDER", "5"}, {"Status", "activefolder", "6"}},
        {{"New", "k", "1"}, {"New", "k", "2"}, {"New", "j", ""}, {"Other", "k", "3"}},
        {{" 1", "1n", "/x"}, {"1 ", "2", "y"}, {"abc", "1", "w"}, {"1", "k ", "v"}},
        {{"组"_gbk, "名"_gbk, "2"}, {"组"_gbk, "新"_gbk, "3"}},
        // Keys that do not read back as plain entries take the slow road.
        {{"1", ";2", "c"}, {"1", "[x", "d"}, {"1", "3", "e"}},
        {{"1", "", "empty key"}, {"1", "  ", "blank key"}},
    };
}

std::string OneByOne(std::string text, const std::vector<profile::ProfileEntry>& entries)
{
    for (const auto& e : entries)
        text = profile::ProfileText(std::move(text)).WithValue(e.section, e.key, e.value);
    return text;
}

TEST(ProfileBatch, GivesTheTextOfOneWritePerEntry)
{
    for (const std::string& start : StartTexts()) {
        for (const auto& entries : EntryLists()) {
            SCOPED_TRACE(::testing::Message() << "start: " << ::testing::PrintToString(start)
                                              << " first: " << entries.front().key);
            EXPECT_EQ(profile::ProfileText(start).WithValues(entries), OneByOne(start, entries));
            // Applied twice the same holds: the second pass replaces keys.
            std::string once = OneByOne(start, entries);
            EXPECT_EQ(profile::ProfileText(once).WithValues(entries), OneByOne(once, entries));
        }
    }
}

TEST(ProfileBatch, ARepeatedKeyIsSetInItsFirstLineEachTime)
{
    // The line after the one set last holds the same name, but it is not
    // the name's first line.
    const std::string start = "[s]\r\nk=1\r\nK=2\r\nj=3\r\n";
    const std::vector<profile::ProfileEntry> entries = {
        {"s", "k", "a"}, {"s", "k", "b"}, {"s", "j", "c"}, {"S", "K", "d"}};
    EXPECT_EQ(profile::ProfileText(start).WithValues(entries), OneByOne(start, entries));
    EXPECT_EQ(OneByOne(start, entries), "[s]\r\nk=d\r\nK=2\r\nj=c\r\n");
}

TEST(ProfileBatch, ManyItemsInOneSection)
{
    std::vector<profile::ProfileEntry> entries;
    for (int i = 1; i <= 300; ++i) {
        entries.push_back({"3", std::to_string(i), "label " + std::to_string(i)});
        entries.push_back({"3", std::to_string(i) + "n", "/path/" + std::to_string(i)});
    }
    const std::string start = "[3]\r\n1=old\r\n\r\n[4]\r\n1=x\r\n";
    EXPECT_EQ(profile::ProfileText(start).WithValues(entries), OneByOne(start, entries));
}

// Enough names that the index has to grow and names share slots: repeated
// sections and keys in other cases, entries before any header, an empty
// key and section name, two-byte names whose trail byte is a letter.
// The lines of a text split one at a time, each read by the two functions
// the edits use: what the walk over the text must give.
std::vector<std::string> LinesOneByOne(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        const std::string_view line(bytes.data() + pos, end - pos);
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
        std::string_view key, value;
        if (auto name = profile::SectionName(line))
            lines.push_back("header:" + std::string(*name));
        else if (profile::SplitEntry(line, key, value))
            lines.push_back("entry:" + std::string(key) + "|" + std::string(value));
        else
            lines.push_back("other");
    }
    return lines;
}

std::vector<std::string> LinesByWalk(const std::string& bytes)
{
    std::vector<std::string> lines;
    profile::ForEachLine(bytes, [&](const profile::ProfileLine& line) {
        if (line.kind == profile::ProfileLine::kHeader)
            lines.push_back("header:" + std::string(line.name));
        else if (line.kind == profile::ProfileLine::kEntry)
            lines.push_back("entry:" + std::string(line.name) + "|" + std::string(line.value));
        else
            lines.push_back("other");
    });
    return lines;
}

TEST(ProfileLines, TheWalkReadsEveryLineAsTheLineFunctionsDo)
{
    const std::vector<std::string> shapes = {
        "k=v", " k = v ", "[s]",   " [ s ] x", "[open",           ";c=1",  "  ;c", "", "\r", "=v",
        "k=",  "text",    "a=b=c", "[a=b]",    "\t\v\fk\t=\tv\f", "k=v\r", "\r\r"};
    for (const std::string& shape : shapes)
        EXPECT_EQ(LinesByWalk(shape), LinesOneByOne(shape)) << shape;

    // Breaks at every place of the 64-byte steps, with and without a break
    // after the last line.
    for (std::size_t first = 0; first < 130; ++first) {
        std::string bytes(first, 'x');
        bytes[first / 2] = '=';
        for (std::size_t n = 0; bytes.size() < 300; ++n)
            bytes += "\n" + std::string(n % 7, 'k') + (n % 3 ? "=v" : "") + (n % 5 ? "\r" : "");
        for (const std::string& text : {bytes, bytes + "\n", bytes + "\r\n"})
            ASSERT_EQ(LinesByWalk(text), LinesOneByOne(text)) << first;
    }
}

TEST(ProfileLines, ALineBreakIsFoundAtEveryPlaceOfAText)
{
    // Lengths around the 16-byte steps, a break at every place.
    for (std::size_t size = 0; size < 70; ++size) {
        const std::string text(size, 'a');
        EXPECT_FALSE(profile::HasLineBreak(text)) << size;
        for (std::size_t at = 0; at < size; ++at)
            for (char brk : {'\r', '\n'}) {
                std::string broken = text;
                broken[at] = brk;
                ASSERT_TRUE(profile::HasLineBreak(broken)) << size << " " << at;
            }
    }
}

// Random edits of random texts from names that stress the name index:
// names past one and two eight-byte words in other cases, two-byte names
// whose trail byte is a letter in either case (different names), sections
// that come back after others, and enough names that the index grows.
TEST(ProfileBatch, RandomEditsGiveTheTextOfOneWritePerEntry)
{
    const std::vector<std::string> sections = {"Status",
                                               "STATUS",
                                               "1",
                                               "2",
                                               "LongSectionName",
                                               "longsectionname",
                                               "A Section Name Of Three Words",
                                               "a section name of three words",
                                               "\xB0\x61",
                                               "\xB0\x41",
                                               "New"};
    const std::vector<std::string> keys = {"1",
                                           "1n",
                                           "1N",
                                           "k",
                                           "K",
                                           "SomeLongKeyName12",
                                           "somelongkeyname12",
                                           "KeyOfExactly8",
                                           "keyofexactly8",
                                           "\xC1\x7A",
                                           "\xC1\x5A",
                                           "x\xB0\x61y",
                                           "X\xB0\x61Y"};
    std::mt19937 random(20261219);
    std::uniform_int_distribution<std::size_t> section(0, sections.size() - 1);
    std::uniform_int_distribution<std::size_t> key(0, keys.size() - 1);
    std::uniform_int_distribution<int> count(1, 120);
    for (int round = 0; round < 200; ++round) {
        std::string start;
        for (int n = count(random) / 4; n > 0; --n)
            start += (n % 5 == 0 ? "[" + sections[section(random)] + "]"
                                 : keys[key(random)] + "=" + std::to_string(n)) +
                     (round % 2 ? "\r\n" : "\n");
        std::vector<profile::ProfileEntry> entries;
        for (int n = count(random); n > 0; --n) {
            // Runs of one section, as a writer gives them, and jumps.
            const std::string& name =
                n % 7 == 0 || entries.empty() ? sections[section(random)] : entries.back().section;
            entries.push_back({name, keys[key(random)], "v" + std::to_string(n)});
        }
        ASSERT_EQ(profile::ProfileText(start).WithValues(entries), OneByOne(start, entries))
            << round;
    }
}

// The lines of each section as the walk over the whole text reads them,
// headers included: what the scan for headers and a walk over each
// section's lines must give.
std::vector<std::string> SectionLinesByWalk(const std::string& bytes)
{
    std::vector<std::string> lines;
    bool inSection = false;
    for (const std::string& line : LinesByWalk(bytes)) {
        inSection = inSection || line.starts_with("header:");
        if (inSection)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SectionLinesBySections(const std::string& bytes)
{
    std::vector<std::string> lines;
    profile::ForEachSection(bytes, [&](std::string_view name, std::string_view body) {
        EXPECT_GE(body.data(), bytes.data());
        EXPECT_LE(body.data() + body.size(), bytes.data() + bytes.size());
        lines.push_back("header:" + std::string(name));
        for (const std::string& line : LinesByWalk(std::string(body)))
            lines.push_back(line);
    });
    return lines;
}

TEST(ProfileLines, TheSectionScanFindsTheHeadersTheWalkFinds)
{
    // '[' where a header starts and where it does not: after blanks, CR,
    // other text, in values, twice on a line, at the very end.
    const std::vector<std::string> shapes = {
        "[s]", " [s]",    "\t\r[s]", "\r[s", "a[s]", "k=[v]", ";[c]",        "[a[b]]",
        "[]",  "[",       "[a]]x",   "k=v",  "",     "x",     "\v\f [ s ] ", "[" + "组"_gbk + "]",
        "=[",  "  ;  [x]"};
    for (const std::string& shape : shapes) {
        EXPECT_EQ(SectionLinesBySections(shape), SectionLinesByWalk(shape)) << shape;
        EXPECT_EQ(SectionLinesBySections("k=1\n" + shape + "\n"),
                  SectionLinesByWalk("k=1\n" + shape + "\n"))
            << shape;
    }
    std::mt19937 random(20261219);
    std::uniform_int_distribution<std::size_t> pick(0, shapes.size() - 1);
    std::uniform_int_distribution<int> length(1, 30);
    std::uniform_int_distribution<int> pad(0, 70);
    for (int text = 0; text < 600; ++text) {
        const std::string br = text % 3 == 0 ? "\n" : "\r\n";
        std::string bytes;
        for (int n = length(random); n > 0; --n) {
            // Lines of every length, so that '[' falls at every place of
            // the 64-byte steps.
            if (n % 4 == 0)
                bytes += std::string(static_cast<std::size_t>(pad(random)), n % 8 ? ' ' : 'x');
            bytes += shapes[pick(random)] + br;
        }
        if (text % 5 == 0)
            bytes.resize(bytes.size() - br.size()); // no break after the last line
        ASSERT_EQ(SectionLinesBySections(bytes), SectionLinesByWalk(bytes)) << bytes;
    }
}

class ProfileBatchFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/profile-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/Settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(ProfileBatchFile, WritesTheFileOfTheSingleWrites)
{
    const auto entries = EntryLists()[1];
    ASSERT_TRUE(profile::WritePrivateProfileStrings(entries, m_path));
    const std::string batched = Read();
    std::filesystem::remove(m_path);
    for (const auto& e : entries)
        ASSERT_TRUE(profile::WritePrivateProfileString(e.section, e.key, e.value, m_path));
    EXPECT_EQ(batched, Read());
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path), batched);
}

TEST_F(ProfileBatchFile, SkipsWhatTheSingleWriteRefuses)
{
    const std::vector<profile::ProfileEntry> entries = {
        {"1", "1", "a"}, {"1", "2", "line\nbreak"}, {"1", "k=", "x"}, {"1", "3", "c"}};
    EXPECT_FALSE(profile::WritePrivateProfileStrings(entries, m_path));
    EXPECT_EQ(Read(), "[1]\r\n1=a\r\n3=c\r\n");
    const std::vector<profile::ProfileEntry> refused = {{"a]", "1", "x"}};
    EXPECT_FALSE(profile::WritePrivateProfileStrings(refused, m_path));
    EXPECT_EQ(Read(), "[1]\r\n1=a\r\n3=c\r\n");
}

TEST_F(ProfileBatchFile, MissingFileReadsEmptyAndAFolderCannotBeWritten)
{
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path), "");
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_dir), "");
    const std::vector<profile::ProfileEntry> entries = {{"1", "1", "a"}};
    EXPECT_FALSE(profile::WritePrivateProfileStrings(entries, m_dir));
}

} // namespace
