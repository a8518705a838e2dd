#include "platform/codepage/Codepage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileSyntax.h"
#include "platform/profile/ProfileText.h"
#include "platform/system/AtomicFile.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <sys/stat.h>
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

// The ends FindLineEnds lists against those the walk visits, on texts with
// a break at every place of the 64-byte steps, blocks of more breaks than
// it writes without a loop, and one list kept for every text; with both
// widths of steps.
TEST(ProfileLines, TheLineEndsAreThoseTheWalkVisits)
{
    auto walked = [](const std::string& text) {
        std::vector<const char*> ends;
        profile::ForEachLineSpan(text,
                                 [&ends](const char*, const char* end) { ends.push_back(end); });
        return ends;
    };
    std::vector<std::string> texts = {"",
                                      "\n",
                                      "\n\n",
                                      "x",
                                      "x\n",
                                      "\nx",
                                      std::string(64, '\n'),
                                      std::string(65, '\n'),
                                      std::string(200, 'a')};
    for (std::size_t size = 1; size < 200; size += 13)
        for (std::size_t at = 0; at < size; ++at) {
            std::string text(size, 'a');
            text[at] = '\n';
            texts.push_back(text);
        }
    std::mt19937 random(20261219);
    for (int n = 0; n < 300; ++n) {
        // Lines of 0 to `longest` bytes: short ones put many breaks in a block.
        const std::size_t longest = n % 3 == 0 ? 3 : n % 3 == 1 ? 20 : 90;
        std::uniform_int_distribution<std::size_t> length(0, longest);
        std::string text;
        for (std::size_t lines = random() % 40; lines > 0; --lines)
            text += std::string(length(random), 'k') + "\n";
        if (n % 4 == 0)
            text += "last";
        texts.push_back(text);
    }
    if (!profile::HasWideLineSteps())
        std::cout << "no wide steps here: both finders take the narrow ones\n";
    for (profile::LineSteps steps : {profile::LineSteps::Widest, profile::LineSteps::Narrow}) {
        std::vector<const char*> ends;
        for (const std::string& text : texts) {
            const std::size_t count = profile::FindLineEnds(text, ends, steps);
            ASSERT_LE(count, ends.size());
            ASSERT_EQ(std::vector<const char*>(ends.begin(), ends.begin() + count), walked(text))
                << (steps == profile::LineSteps::Widest ? "widest: " : "narrow: ") << text;
        }
        EXPECT_EQ(profile::FindLineEnds(std::string_view(), ends, steps), 0u); // no bytes at all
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

// The pieces of an ordered edit joined, or nothing when it took none.
std::optional<std::string> OrderedText(const std::string& start,
                                       const std::vector<profile::ProfileEntry>& entries)
{
    const profile::ProfileText text(start);
    std::string owned;
    const std::vector<profile::ProfileSetting> settings = profile::AsSettings(entries);
    const auto pieces = text.OrderedPieces(settings, owned);
    if (!pieces)
        return std::nullopt;
    std::string joined;
    for (std::string_view piece : *pieces)
        joined.append(piece);
    return joined;
}

// A layout as a writer of this file gives it: a few keys of a status
// section, then numbered sections of items, each with a label and a target.
std::vector<profile::ProfileEntry> Layout(int sections, int items, const std::string& tag)
{
    std::vector<profile::ProfileEntry> entries = {{"Status", "ActiveFolder", tag},
                                                  {"Status", "FolderCount", "3"}};
    for (int n = 1; n <= sections; ++n)
        for (int i = 1; i <= items; ++i) {
            const std::string key = std::to_string(i);
            entries.push_back({std::to_string(n), key, "label " + tag + key});
            entries.push_back({std::to_string(n), key + "n", "/path/" + tag + "/" + key});
        }
    return entries;
}

// A start text and the entries to set in it.
struct EditCase
{
    const char* what;
    std::string start;
    std::vector<profile::ProfileEntry> entries;
};

// Texts that a layout's keys meet in order, and layouts that meet them so:
// the ordered edit must take each of these and give the text of one write
// per entry.
TEST(ProfileOrderedEdit, TakesEditsInTheTextsOrderAndGivesTheTextOfOneWritePerEntry)
{
    const std::string base = OneByOne("", Layout(2, 3, "a"));
    const std::vector<EditCase> cases = {
        {"the same layout again", base, Layout(2, 3, "a")},
        {"every value changed", base, Layout(2, 3, "b")},
        {"more items: new keys after the last", base, Layout(2, 5, "a")},
        {"fewer items: the rest stays", base, Layout(2, 1, "b")},
        {"a new section after the text", base, Layout(4, 2, "a")},
        {"comments and blank lines between the keys and at the end",
         "[Status]\r\n; c\r\nActiveFolder=a\r\n\r\nFolderCount=3\r\n[1]\r\n1=x\r\n;1n=y\r\n"
         "text\r\n1n=z\r\n\r\n \t\r\n[2]\r\n",
         Layout(2, 2, "a")},
        {"blanks around the names and values",
         "[ Status ]\r\n  ActiveFolder = a \r\n\tFolderCount=3\t\r\n[1]\r\n1 =label a1\r\n",
         Layout(1, 2, "a")},
        {"names in other cases", "[STATUS]\nactivefolder=1\nFOLDERCOUNT=3\n[1]\n1=x\n1N=y\n",
         Layout(1, 2, "c")},
        {"one run of a section in two spellings",
         "[Status]\r\na=1\r\nb=2\r\n",
         {{"Status", "a", "3"}, {"STATUS", "b", "4"}, {"status", "c", "5"}}},
        {"an LF file", "[Status]\nActiveFolder=1\nFolderCount=3\n", Layout(1, 1, "a")},
        {"a lone CR inside a line and before the break",
         "[Status]\r\nActiveFolder=a\r\r\nFolderCount=3\r\x01\r\n", Layout(0, 0, "a")},
        {"text before the first section and a later section of the same name",
         "k=v\r\n[Status]\r\nActiveFolder=1\r\n[1]\r\n1=x\r\n[status]\r\nActiveFolder=2\r\n",
         Layout(1, 1, "a")},
        {"sections the entries skip", "[Status]\r\nActiveFolder=1\r\n[Other]\r\nk=v\r\n[1]\r\n",
         Layout(1, 1, "a")},
        {"a section with nothing but its header", "[Status]\r\n\r\n\r\n[1]\r\n; only a comment\r\n",
         Layout(1, 2, "a")},
        {"an empty section name and an empty key",
         "[]\r\n=old\r\n",
         {{"", "", "new"}, {"", "k", "v"}, {"x", "", "1"}}},
        {"a key spelled with a leading zero is another key",
         "[1]\r\n01=a\r\n1=b\r\n",
         {{"1", "01", "c"}, {"1", "1", "d"}, {"1", "001", "e"}}},
        {"two-byte names",
         "[" + "组"_gbk + "]\r\n" + "名"_gbk + "=1\r\n\xB0\x61=2\r\n",
         {{"组"_gbk, "名"_gbk, "3"}, {"组"_gbk, "\xB0\x61", "4"}, {"组"_gbk, "\xB0\x41", "5"}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> ordered = OrderedText(c.start, c.entries);
        ASSERT_TRUE(ordered.has_value());
        EXPECT_EQ(*ordered, OneByOne(c.start, c.entries));
        EXPECT_EQ(profile::ProfileText(c.start).WithValues(c.entries), *ordered);
        // The line editor, which a write goes to when the ordered edit gave
        // nothing, gives the same text.
        std::string owned;
        const std::vector<profile::ProfileSetting> settings = profile::AsSettings(c.entries);
        std::string lineEdited;
        for (std::string_view piece :
             profile::ProfileText(c.start).LineEditedPieces(settings, owned))
            lineEdited.append(piece);
        EXPECT_EQ(lineEdited, *ordered);
    }
    // Nothing changed: the text comes back as it was, in one piece of it.
    const profile::ProfileText text(base);
    std::string owned;
    const std::vector<profile::ProfileEntry> same = Layout(2, 3, "a");
    const auto settings = profile::AsSettings(same);
    const auto pieces = text.OrderedPieces(settings, owned);
    ASSERT_TRUE(pieces.has_value());
    ASSERT_EQ(pieces->size(), 1u);
    EXPECT_EQ(pieces->front().data(), text.Bytes().data());
    EXPECT_EQ(pieces->front(), base);
}

// A value that differs from its line in one byte, at every place of values
// and keys around the word sizes of the comparison, is written; an equal
// one leaves the text as it is.
TEST(ProfileOrderedEdit, AValueDifferingInOneByteAnywhereIsWritten)
{
    for (std::size_t keySize = 1; keySize <= 10; keySize += 3)
        for (std::size_t size = 0; size <= 20; ++size) {
            const std::string key(keySize, 'k');
            const std::string value(size, 'v');
            const std::string start = "[s]\r\n" + key + "=" + value + "\r\nz=1\r\n";
            const std::vector<profile::ProfileEntry> same = {{"s", key, value}, {"s", "z", "1"}};
            ASSERT_EQ(OrderedText(start, same), start);
            for (std::size_t at = 0; at < size; ++at) {
                std::string other = value;
                other[at] = 'w';
                const std::vector<profile::ProfileEntry> entries = {{"s", key, other},
                                                                    {"s", "z", "1"}};
                ASSERT_EQ(OrderedText(start, entries), OneByOne(start, entries))
                    << keySize << " " << size << " " << at;
            }
            const std::vector<profile::ProfileEntry> longer = {{"s", key, value + "v"}};
            ASSERT_EQ(OrderedText(start, longer), OneByOne(start, longer)) << size;
            std::string otherKey = start;
            otherKey[5 + keySize - 1] = 'j'; // the key's last byte in the text
            ASSERT_EQ(OrderedText(otherKey, same), std::nullopt) << keySize << " " << size;
        }
}

// Edits out of the text's order, and entries a single write refuses or
// reads back otherwise: the ordered edit takes none of them, and the batch
// still gives the text of one write per entry.
TEST(ProfileOrderedEdit, LeavesEveryOtherEditToTheLineEditor)
{
    const std::string base = "[Status]\r\nActiveFolder=1\r\n[1]\r\n1=a\r\n1n=b\r\n2=c\r\n";
    const std::vector<EditCase> cases = {
        {"no break after the last line", "[1]\r\n1=a", {{"1", "1", "b"}}},
        {"an empty text", "", {{"1", "1", "b"}}},
        {"keys out of their order", base, {{"1", "1n", "x"}, {"1", "1", "y"}}},
        {"a new key before the old ones end", base, {{"1", "1", "x"}, {"1", "9", "y"}}},
        {"a key set twice", base, {{"1", "1", "x"}, {"1", "1", "y"}}},
        {"a key set twice in another case",
         "[1]\r\nk=1\r\nK=2\r\n",
         {{"1", "k", "x"}, {"1", "K", "y"}}},
        {"a number with either letter twice",
         base,
         {{"1", "1", "x"}, {"1", "1n", "y"}, {"1", "1N", "z"}}},
        {"a number with either letter twice, both in the text",
         "[1]\r\n1n=a\r\n1N=b\r\n",
         {{"1", "1n", "x"}, {"1", "1N", "y"}}},
        {"a new key twice",
         base,
         {{"1", "1", "x"}, {"1", "1n", "y"}, {"1", "2", "z"}, {"1", "3", "u"}, {"1", "3", "v"}}},
        {"a repeated key in the text",
         "[1]\r\n1=a\r\n1=b\r\n2=c\r\n",
         {{"1", "1", "x"}, {"1", "2", "y"}}},
        {"sections out of their order", base, {{"1", "1", "x"}, {"Status", "ActiveFolder", "2"}}},
        {"a section's entries in two runs",
         base,
         {{"Status", "ActiveFolder", "2"}, {"1", "1", "x"}, {"Status", "Other", "3"}}},
        {"an old section after a new one", base, {{"New", "k", "v"}, {"1", "1", "x"}}},
        {"a new section in two runs",
         base,
         {{"New", "k", "v"}, {"Newer", "k", "v"}, {"new", "j", "w"}}},
        {"a line break in a value", base, {{"1", "1", "x\ry"}}},
        {"a line break in a key", base, {{"1", "1\n", "x"}}},
        {"'=' in a key", base, {{"1", "k=", "x"}}},
        {"']' in a section", base, {{"a]", "1", "x"}}},
        {"a key that starts a comment", base, {{"1", ";1", "x"}}},
        {"a key that starts a header", base, {{"1", "[1", "x"}}},
        {"a key with blanks around it", base, {{"1", " 1", "x"}}},
        {"a section with blanks around it", base, {{"1 ", "1", "x"}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(OrderedText(c.start, c.entries).has_value());
        EXPECT_EQ(profile::ProfileText(c.start).WithValues(c.entries),
                  OneByOne(c.start, c.entries));
    }
}

// A layout written over texts that an earlier layout left, changed by hand
// here and there: whichever edit takes it, the batch gives the text of one
// write per entry, and the ordered edit takes the unchanged ones.
TEST(ProfileOrderedEdit, RandomLayoutsOverChangedTextsGiveTheTextOfOneWritePerEntry)
{
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> small(0, 6);
    std::uniform_int_distribution<int> percent(0, 99);
    int ordered = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string tag = std::to_string(round % 4);
        std::string start =
            OneByOne(round % 3 ? "" : "; head\n", Layout(small(random), small(random), tag));
        // Changes by hand to a tenth of the lines in half the rounds.
        if (round % 2) {
            std::vector<std::string> lines;
            std::size_t at = 0;
            for (std::size_t nl; (nl = start.find('\n', at)) != std::string::npos; at = nl + 1)
                lines.push_back(start.substr(at, nl + 1 - at));
            std::string changed;
            for (const std::string& line : lines) {
                const int roll = percent(random);
                if (roll < 2)
                    changed += "; note\r\n";
                else if (roll < 4)
                    changed += "\r\n";
                else if (roll < 5)
                    continue; // a line removed
                else if (roll < 6)
                    changed += line + line; // a line twice
                else if (roll < 7)
                    changed += " " + line;
                else if (roll < 8) {
                    std::string upper = line;
                    for (char& c : upper)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    changed += upper;
                } else
                    changed += line;
            }
            start = changed;
        }
        std::vector<profile::ProfileEntry> entries =
            Layout(small(random), small(random), std::to_string(round % 5));
        if (round % 7 == 0 && !entries.empty())
            entries.push_back(entries[static_cast<std::size_t>(percent(random)) % entries.size()]);
        const std::optional<std::string> fast = OrderedText(start, entries);
        ordered += fast.has_value() ? 1 : 0;
        const std::string expected = OneByOne(start, entries);
        if (fast) {
            ASSERT_EQ(*fast, expected) << round << "\n" << start;
        }
        ASSERT_EQ(profile::ProfileText(start).WithValues(entries), expected) << round;
    }
    // The rounds above reach the ordered edit, or they would test nothing of it.
    EXPECT_GT(ordered, 100);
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
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), batched);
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

// Each write reads its own file into the room the last one kept: nothing of
// a larger file before it shows in a new, an empty or a smaller file.
TEST_F(ProfileBatchFile, WritesAfterALargerFileGiveTheFileOfTheSingleWrites)
{
    const std::string large = m_dir + "/large.ini";
    const std::vector<profile::ProfileEntry> many = Layout(4, 200, "large");
    ASSERT_TRUE(profile::WritePrivateProfileStrings(many, large));
    ASSERT_TRUE(profile::WritePrivateProfileStrings(many, large));
    const std::vector<profile::ProfileEntry> few = {{"1", "1", "a"}, {"1", "1n", "/a"}};
    for (const std::string start : {"missing", "", "[1]\r\n1=old\r\n"}) {
        SCOPED_TRACE(start);
        if (start != "missing")
            std::ofstream(m_path, std::ios::binary | std::ios::trunc) << start;
        ASSERT_TRUE(profile::WritePrivateProfileStrings(few, m_path));
        EXPECT_EQ(Read(), OneByOne(start == "missing" ? "" : start, few));
        std::filesystem::remove(m_path);
        ASSERT_TRUE(profile::WritePrivateProfileStrings(many, large));
    }
}

// The bytes of files of sizes around the steps of a read, every byte value
// in them, and the same as the plain read of the whole file.
TEST_F(ProfileBatchFile, ReadsTheWholeFileAsThePlainReadDoes)
{
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4095}, std::size_t{4096},
          std::size_t{4097}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
          std::size_t{102238}, std::size_t{3} << 20}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
        {
            std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::string plain;
        ASSERT_TRUE(sys::ReadWholeFile(m_path, plain));
        const std::string read(profile::ReadPrivateProfileBytes(m_path).View());
        EXPECT_EQ(read.size(), size);
        EXPECT_TRUE(read == bytes && read == plain) << size;
    }
}

// A file written again between two loads, longer, shorter or appended
// to, is read whole each time, up to its end and no further.
TEST_F(ProfileBatchFile, ReadsAFileWhoseSizeChangesBetweenLoadsWholeEachTime)
{
    auto write = [this](const std::string& bytes, std::ios::openmode mode) {
        std::ofstream(m_path, std::ios::binary | mode) << bytes;
    };
    const std::string first = "[1]\r\n1=a\r\n";
    const std::string appended(5000, 'x');
    write(first, std::ios::trunc);
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), first);
    write(appended, std::ios::app);
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), first + appended);
    write("[2]", std::ios::trunc);
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), "[2]");
    write("", std::ios::trunc);
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), "");
}

// Files of /proc are regular files that give their bytes though their size
// reads 0: a read to the size seen at the open would give nothing of them.
TEST(ProfileBytes, AFileLongerThanItsSizeAtTheOpenIsReadToItsEnd)
{
    for (const char* path : {"/proc/self/cmdline", "/proc/self/environ"}) {
        SCOPED_TRACE(path);
        struct stat st
        {
        };
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
            GTEST_SKIP() << path << " is not a regular file of size 0 here";
        std::ifstream in(path, std::ios::binary);
        std::ostringstream plain;
        plain << in.rdbuf();
        EXPECT_EQ(profile::ReadPrivateProfileBytes(path).View(), plain.str());
    }
    EXPECT_NE(profile::ReadPrivateProfileBytes("/proc/self/cmdline").View(), "");
}

// Files of /sys are regular files that give fewer bytes than their size:
// a read short of the size is not yet the end.
TEST(ProfileBytes, AFileShorterThanItsSizeIsReadToItsEnd)
{
    for (const char* path :
         {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        SCOPED_TRACE(path);
        struct stat st
        {
        };
        std::ifstream in(path, std::ios::binary);
        std::ostringstream plain;
        plain << in.rdbuf();
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::size_t>(st.st_size) <= plain.str().size())
            GTEST_SKIP() << path << " is not a regular file longer than its bytes here";
        EXPECT_NE(plain.str(), "");
        EXPECT_EQ(profile::ReadPrivateProfileBytes(path).View(), plain.str());
    }
}

// A FIFO is no regular file: it reads empty at once, never waiting for a
// writer.
TEST_F(ProfileBatchFile, AFifoReadsEmptyWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), "");
}

TEST_F(ProfileBatchFile, MissingFileReadsEmptyAndAFolderCannotBeWritten)
{
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_path).View(), "");
    EXPECT_EQ(profile::ReadPrivateProfileBytes(m_dir).View(), "");
    const std::vector<profile::ProfileEntry> entries = {{"1", "1", "a"}};
    EXPECT_FALSE(profile::WritePrivateProfileStrings(entries, m_dir));
}

} // namespace
