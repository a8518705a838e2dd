// The quick reading of common start tags must give exactly the token the
// general walk gives, for every tag: the tags below are made of the bytes
// that matter in a tag (quotes of both kinds, '=', '>', '/', blanks) mixed
// with letters and GBK characters, at lengths on both sides of the 64-byte
// stretches the quick path reads at once.
#include "client/storage/XmlScan.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

void ExpectSameToken(const std::string& text)
{
    xmlscan::Token quick = xmlscan::ReadMarkup(text, 0);
    xmlscan::Token steps = xmlscan::ReadStartTagInSteps(text, 0);
    ASSERT_EQ(quick.kind, steps.kind) << text;
    EXPECT_EQ(quick.length, steps.length) << text;
    EXPECT_EQ(quick.nameLength, steps.nameLength) << text;
    EXPECT_EQ(quick.emptyElement, steps.emptyElement) << text;
}

TEST(XmlScanStartTag, TableOfTagsReadsAsTheGeneralWalkReadsThem)
{
    const char* const tags[] = {
        "<a>",
        "<a/>",
        "<a />",
        "<a b=\"1\"/>",
        "<a b=\"1\" />",
        "<a b=\"x>y\"/>",
        "<a b=\"x/\">",
        "<a b= \"1\">",      // blank before the quote
        "<a b=' 1 '/>",      // single quotes
        "<a b=\"it's\"/>",   // a single quote inside a double-quoted value
        "<a b\"c\">",        // a quote that follows no '='
        "<a b=c d=\"e>f\">", // an unquoted value first
        "<a b=c\"d\" e>",    // a quote inside an unquoted value
        "<a b==\"c\"/>",
        "<a b=\"c\"=\"d\">",
        "<a= \"x\">",
        "<a b=\"never closed>",
        "<a b=\"1\"",
        "<a/b>",
        "<ITEM user=\"user00001\" start_time=\"2026-12-01 00:00:00\" end_time=\"2026-12-01 "
        "01:00:00\" ip=\"10.0.0.1\" error_code=\"\xd5\xfd\xb3\xa3\xb6\xcf\xbf\xaa\" send=\"1\" "
        "recv=\"2\"/>",
    };
    for (const char* tag : tags)
        ExpectSameToken(tag);
}

TEST(XmlScanStartTag, GeneratedTagsReadAsTheGeneralWalkReadsThem)
{
    // Heavy on the bytes that decide a tag's end, so that most tags are
    // ones the quick path must either read right or hand on.
    const std::string pieces[] = {"\"",       "\"",    "'",      "=",  "=\"",   "\" ",
                                  ">",        "/",     " ",      "\t", "a",     "bc",
                                  "\xd5\xfd", "\x81>", "\x81\"", "/>", "=\"x\""};
    std::mt19937 random(20261219);
    for (int round = 0; round < 20000; ++round) {
        std::string text = "<n";
        int length = static_cast<int>(random() % 200);
        while (static_cast<int>(text.size()) < length)
            text += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0)
            text += ">";
        ExpectSameToken(text);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
