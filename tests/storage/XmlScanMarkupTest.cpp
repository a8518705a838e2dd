// The parse walk reads markup through MarkupScanner, which classifies the
// text 64 bytes at a time and shares each stretch between neighbouring
// tags. Whatever the bytes before a tag, wherever in a stretch the tag
// starts and ends, and with either kind of lanes, it must read the tokens
// the plain walk reads; a copy it makes on the way must equal the text.
#include "tests/storage/XmlMarkupWalks.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Tags the quick step answers, tags it must hand on, and tags the text ends
// inside of.
const char* const kTags[] = {
    "<a>",
    "<a/>",
    "<a />",
    "<a b=\"1\"/>",
    "<a b=\"1\" />",
    "<a b=\"1\"\t/>",
    "<a b=\"x>y\"/>",
    "<a b=\"x/\">",
    "<a b=\"/\"/>",
    "<a b= \"1\">",
    "<a b=' 1 '/>",
    "<a b=\"it's\"/>",
    "<a b=\"1\" c='>'/>",
    "<a b=\"x'>\" c='y'/>",
    "<a b=\"1\"'>",
    "<a b\"c\">",
    "<a b=c d=\"e>f\">",
    "<a b=c\"d\" e>",
    "<a b==\"c\"/>",
    "<a b=\"c\"=\"d\">",
    "<a= \"x\">",
    "<a\"b\" c=\"d\">",
    "<a b=\"1\"c=\"2\"/>",
    "<a/b>",
    "<a b=\"\"/>",
    "<a b=\"\" c=\"\"/>",
    "<a b=\"\xB1\x5C\" c=\"\x81\"/>",
    "<\xD6\xD0 \xCE\xC4=\"1\"/>",
    "<ITEM user=\"user00001\" start_time=\"2026-12-01 00:00:00\" end_time=\"2026-12-01 "
    "01:00:00\" ip=\"10.0.0.1\" error_code=\"\xd5\xfd\xb3\xa3\xb6\xcf\xbf\xaa\" send=\"1\" "
    "recv=\"2\"/>",
    "<ITEM user=\"u\" note=\"a > b\" ip=\"10.0.0.1\" send=\"1\" recv=\"2\" a=\"1\" b=\"2\" "
    "c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\" j=\"10\" k=\"11\">",
};

// What may stand before a tag in its stretch: the quotes and '>' of text
// and of other markup count in the stretch's masks but not for the tag;
// the last are bytes that share their low four bits with '>' or '\''.
const char* const kFillers[] = {"x", "\"", "'", ">", "=", "=\"", "\xD5", " ", "\xBE\xA7.7\x0E"};

std::string Filler(const char* piece, std::size_t length)
{
    std::string s;
    while (s.size() < length)
        s += piece;
    s.resize(length);
    return s;
}

TEST(XmlScanMarkup, EveryTagAtEveryOffsetOfAStretch)
{
    for (const char* filler : kFillers) {
        for (std::size_t offset = 0; offset < 130; ++offset) {
            for (const char* tag : kTags) {
                // The filler is text inside <r>, so that its bytes are no
                // markup of their own.
                std::string text = "<r>" + Filler(filler, offset) + tag + "\r\n" + tag + "</r>";
                ASSERT_EQ(xmlmarkup::CheckMarkup(text), "")
                    << "filler '" << filler << "', offset " << offset << ": " << text;
            }
        }
    }
}

// A '>' inside a value and the closing quote at every place of a stretch,
// for tags starting at every place: the value's running XOR crosses the
// stretch ends in every way.
TEST(XmlScanMarkup, QuotesAndEndsAtEveryPositionOfAStretch)
{
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (std::size_t before = 0; before < 70; ++before) {
            for (const char* end : {"/>", ">", " />", "\"/>", "\" x=\"y>\"/>"}) {
                std::string tag = "<ITEM v=\"" + std::string(before, 'v') + ">" +
                                  std::string(70 - before, 'w') + "\"" + end;
                std::string text = Filler("\"", offset) + tag + "\r\n" + tag;
                ASSERT_EQ(xmlmarkup::CheckMarkup(text), "")
                    << "offset " << offset << ", before " << before << ": " << text;
            }
        }
    }
}

// Every prefix of a document with every kind of markup: the text ends
// inside each token at every byte.
TEST(XmlScanMarkup, EveryCutOfADocument)
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
        "<!DOCTYPE r [<!ENTITY e \"a>b\"><!ATTLIST r x CDATA 'y>'>]>\r\n"
        "<r a=\"1\">\r\n"
        "<!-- a \" > ' -->\r\n"
        "<![CDATA[ \" <x> ' ]]>\r\n"
        "<?p \" > ?>\r\n"
        "<ITEM user=\"user00001\" start_time=\"2026-12-01 00:00:00\" ip=\"10.0.0.1\" "
        "error_code=\"\xd5\xfd\xb3\xa3\xb6\xcf\xbf\xaa\" send=\"1\" recv=\"2\"/>\r\n"
        "<b c='d' e=\"f\">text \" ' > x</b >\r\n"
        "<1/><! x><!-x>< b/>\r\n"
        "</r>\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_EQ(xmlmarkup::CheckMarkup(std::string_view(text).substr(0, cut)), "")
            << "cut at " << cut;
        ASSERT_EQ(xmlmarkup::CheckMarkup(std::string_view(text).substr(cut)), "") << "from " << cut;
    }
}

TEST(XmlScanMarkup, GeneratedDocumentsReadAsThePlainWalkReadsThem)
{
    // Heavy on the bytes that decide where markup ends.
    const std::string pieces[] = {"<a",
                                  "<ITEM",
                                  "</a>",
                                  "\"",
                                  "\"",
                                  "'",
                                  "=",
                                  "=\"",
                                  "\" ",
                                  ">",
                                  "/",
                                  " ",
                                  "\t",
                                  "\r\n",
                                  "a",
                                  "bc",
                                  "\xd5\xfd",
                                  "\x81>",
                                  "\x81\"",
                                  "/>",
                                  "=\"x\"",
                                  "<!--",
                                  "-->",
                                  "<![CDATA[",
                                  "]]>",
                                  "<?",
                                  "?>",
                                  "<!D",
                                  "<!E",
                                  "<",
                                  "x=\"0123456789abcdef0123456789abcdef\""};
    std::mt19937 random(20261219);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        std::size_t length = random() % 400;
        while (text.size() < length)
            text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(xmlmarkup::CheckMarkup(text), "") << text;
    }
}

// The quick step takes a tag's name from the tag before it when their first
// bytes match up to the byte after the name; a name that only starts like
// it, or ends in another way, must still be read in full. Names of up to
// eight bytes with the '<' and their end, and longer ones, next to each
// other and wherever the text ends.
TEST(XmlScanMarkup, NamesLikeTheOneBeforeAreReadInFull)
{
    const char* const names[] = {"a", "ab", "ITEM", "ITEMS", "ITE", "abcdef", "abcdefg", "abcdeg"};
    const char* const ends[] = {" x=\"1\"/>", "/>", ">", "\tx=\"1\">", " />", "\r\ny=\"2\"/>"};
    for (const char* first : names) {
        for (const char* second : names) {
            for (const char* firstEnd : ends) {
                for (const char* secondEnd : ends) {
                    std::string text = std::string("<") + first + firstEnd + "<" + second +
                                       secondEnd + "\r\n<" + first + secondEnd;
                    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                        ASSERT_EQ(xmlmarkup::CheckMarkup(std::string_view(text).substr(0, cut)), "")
                            << "cut at " << cut << ": " << text;
                    }
                }
            }
        }
    }
}

// A run of stretches is classified in one go; a tag whose end lies in a
// later run, or past the text's end, is followed into it, at every place
// of the run's last stretches and for tags longer than a run.
TEST(XmlScanMarkup, TagsAcrossTheEndOfARun)
{
    constexpr std::size_t run = xmlscan::MarkupScanner::kRun * xmlscan::MarkupScanner::kStretch;
    for (std::size_t value : {std::size_t{0}, std::size_t{70}, run + 5, 2 * run}) {
        const std::string tag = "<ITEM v=\"" + std::string(value, 'v') + "\" w=\"x>\"/>";
        for (std::size_t before = run - 140; before < run + 10; ++before) {
            std::string text = "<r>" + std::string(before - 3, 'x') + tag + "\r\n" + tag + "</r>";
            ASSERT_EQ(xmlmarkup::CheckMarkup(text), "")
                << "before " << before << ", value " << value;
            ASSERT_EQ(xmlmarkup::CheckMarkup(std::string_view(text).substr(0, text.size() - 9)), "")
                << "before " << before << ", value " << value << ", cut";
        }
    }
}

// A read out of order (as the one-off ReadMarkup does it) gives the same
// token as a read in order.
TEST(XmlScanMarkup, ReadsInAnyOrderGiveTheSameTokens)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<ITEM a=\"" + std::string(static_cast<std::size_t>(i * 7 % 90), 'x') +
                "\" b=\"y>\"/>\r\n";
    std::vector<xmlscan::Token> inOrder = xmlmarkup::PlainMarkup(text);
    xmlscan::MarkupScanner scanner(text);
    for (std::size_t k = inOrder.size(); k-- > 0;) {
        xmlscan::Token t;
        ASSERT_TRUE(scanner.QuickStartTag(inOrder[k].start, t)) << k;
        EXPECT_TRUE(xmlmarkup::SameToken(t, inOrder[k])) << k;
    }
}

// The quick step must not hand on a tag of the common shape just because
// of what stands before it in its stretch, or because an '=' ends one
// stretch and its quote opens the next: the walk would be slow, not wrong.
TEST(XmlScanMarkup, CommonTagsAreReadByTheQuickStepWhereverTheyLie)
{
    const std::string tag = "<ITEM user=\"user00001\" ip=\"10.0.0.1\" send=\"1\"/>";
    for (const char* filler : {"'", "\"", "=\"", "x"}) {
        for (std::size_t offset = 0; offset < 130; ++offset) {
            std::string text = Filler(filler, offset) + tag;
            xmlscan::MarkupScanner scanner(text);
            xmlscan::Token t;
            ASSERT_TRUE(scanner.QuickStartTag(offset, t)) << "offset " << offset << ": " << text;
            EXPECT_TRUE(xmlmarkup::SameToken(t, xmlscan::ReadStartTagInSteps(text, offset)));
        }
    }
}

} // namespace
