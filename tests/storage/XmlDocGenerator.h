/*
 * Builds a document by appending to a single string and noting offsets on the way, so the tests
 * know where markup begins and ends without parsing. Make writes the prolog, the root and what may
 * follow it; Element calls itself for the nested content, with m_budget shared by the whole
 * recursion. Every random choice draws from one engine, so a seed replays a run, and adding or
 * moving a draw changes everything generated after it.
 */
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Random well-formed CP936 documents for the differential and index tests:
// nested elements, attributes with both quote kinds, comments, CDATA,
// processing instructions, a document type with internal declarations and
// GBK text, including characters whose trail byte is 0x5C or 0x7C.
class XmlDocGenerator
{
public:
    explicit XmlDocGenerator(unsigned seed) : m_rng(seed) {}

    struct Document
    {
        std::string text;
        std::size_t rootStart = 0;           // offset of the root's '<'
        std::size_t rootEnd = 0;             // one past the root's end tag
        // Noted before and after each item, so the offsets never decrease but do repeat: two items
        // with no line break between them share one, and an item that adds nothing gives the same
        // offset twice.
        std::vector<std::size_t> boundaries; // offsets between markup inside the root
        struct EndTag
        {
            std::size_t start;
            std::size_t length;
        };
        // Inner elements come before the one that holds them, so the root's end tag is last.
        // Self-closing elements have no entry, and the list is empty when the root is one.
        std::vector<EndTag> endTags;    // end tags of elements inside the root and its own
        std::vector<std::string> names; // element names used
    };

    // The root is written whatever maxElements is; a value of 1 or less gives a lone self-closing
    // root. Repeated calls go on with the same random sequence and give different documents.
    Document Make(int maxElements = 40)
    {
        Document d;
        m_budget = maxElements;
        if (Chance(2))
            d.text += "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
        if (Chance(3))
            d.text += Comment() + "\r\n";
        // Drawn before the document type, which has to name the same root.
        std::string rootName = Name();
        if (Chance(3))
            d.text += Doctype(rootName) + "\r\n";
        if (Chance(4))
            d.text += Pi() + "\r\n";
        d.rootStart = d.text.size();
        Element(d, rootName, 0);
        d.rootEnd = d.text.size();
        if (Chance(2))
            d.text += "\r\n";
        if (Chance(4))
            d.text += Comment();
        if (Chance(4))
            d.text += Pi() + "\r\n";
        return d;
    }

    // The standard fixes the engine's output but not that of its distributions, so a plain
    // remainder keeps results equal across libraries. n must be above 0.
    int Rand(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    // True once in oneIn draws on average; Chance(1) is always true.
    bool Chance(int oneIn) { return Rand(oneIn) == 0; }
    std::mt19937& Engine() { return m_rng; }

    // An element name: ASCII or GBK characters (whose trail bytes are
    // letters or above 0x80, the bytes every reader takes as name bytes).
    std::string Name()
    {
        static const char* const kFirst[] = {"a",      "B", "_",  "ITEM",     "User",
                                             "record", "x", ":n", "\xD6\xD0", "\xC3\x41"};
        static const char* const kMore[] = {"", "", "1", "-", ".", "b", "_c", "\xCE\xC4", "Z"};
        // The bounds 10 and 9 must match the two tables. One piece plus up to two more gives names
        // such as "a1-"; the empty pieces make short names more common.
        std::string name = kFirst[Rand(10)];
        int more = Rand(3);
        for (int i = 0; i < more; ++i)
            name += kMore[Rand(9)];
        return name;
    }

    std::string AttributeName()
    {
        static const char* const kNames[] = {"a",  "b",          "user",     "NAME",
                                             "x1", "start_time", "\xD6\xD0", "k:v"};
        return kNames[Rand(8)];
    }

    // Character data for text or a value: ASCII, GBK with awkward trail
    // bytes, entities and character references, '>' and quotes.
    std::string Chars(bool inValue, char quote = '"')
    {
        static const char* const kPieces[] = {"abc",
                                              " ",
                                              "1",
                                              "\xB1\x5C",
                                              "\xC4\x7C",
                                              "\xD5\xFD\xB3\xA3",
                                              "\xB6\xCF\xBF\xAA",
                                              "&amp;",
                                              "&lt;",
                                              "&gt;",
                                              "&quot;",
                                              "&apos;",
                                              "&#65;",
                                              "&#x42;",
                                              ">",
                                              "-",
                                              "]",
                                              "\\",
                                              "|",
                                              "x y"};
        std::string s;
        int n = Rand(6);
        // No piece holds a raw '<' or a raw quote, so one table serves both text and values. With
        // n at 0 the result can be empty.
        for (int i = 0; i < n; ++i)
            s += kPieces[Rand(20)];
        if (inValue && Chance(3))
            s += quote == '"' ? "'" : "\""; // the other quote, raw
        if (!inValue && Chance(4))
            s += "\"'";
        return s;
    }

    std::string Comment() { return "<!-- " + Chars(false) + " -->"; }
    // None of the pieces contains '?', so the content cannot end the instruction early.
    std::string Pi() { return "<?pi" + std::to_string(Rand(9)) + " " + Chars(false) + "?>"; }
    std::string Cdata()
    {
        std::string s = "<![CDATA[";
        s += Chars(false);
        if (Chance(2))
            s += "<b>&x;";
        return s + " ]]>";
    }

    std::string Doctype(const std::string& root)
    {
        // The quoted parts hold '>' and, in the entity, a quote of the other kind, so a reader
        // that stops at the first '>' would end the declaration too soon.
        if (Chance(3))
            return "<!DOCTYPE " + root + " SYSTEM \"r>oot.dtd\">";
        std::string s = "<!DOCTYPE " + root + " [\r\n";
        s += "<!ELEMENT " + root + " ANY>\r\n";
        if (Chance(2))
            s += "<!ATTLIST " + root + " a CDATA \"v>w\">\r\n";
        if (Chance(2))
            s += "<!ENTITY e 'x>\"y'>\r\n";
        if (Chance(3))
            s += "<!NOTATION n SYSTEM \"n\">\r\n";
        return s + "]>";
    }

private:
    std::string Attributes()
    {
        std::string s;
        int n = Rand(4);
        std::vector<std::string> used;
        for (int i = 0; i < n; ++i) {
            std::string name = AttributeName();
            bool duplicate = false;
            for (const auto& u : used)
                duplicate = duplicate || u == name;
            // XML allows a name only once per tag, so a repeat is dropped and the tag gets fewer
            // than n attributes.
            if (duplicate)
                continue;
            used.push_back(name);
            char quote = Chance(2) ? '"' : '\'';
            s += Chance(5) ? "\r\n" : " ";
            s += name;
            s += Chance(5) ? " = " : "=";
            s += quote + Chars(true, quote) + quote;
        }
        if (Chance(6))
            s += " ";
        return s;
    }

    void Element(Document& d, const std::string& name, int depth)
    {
        --m_budget;
        d.names.push_back(name);
        d.text += "<" + name + Attributes();
        // The root has depth 0, so elements at depth 7 are the deepest and are always
        // self-closing. Once the budget is used up, every further element closes at once.
        if (Chance(3) || m_budget <= 0 || depth > 6) {
            d.text += Chance(4) ? " />" : "/>";
            return;
        }
        d.text += ">";
        int items = Rand(5);
        bool lines = Chance(2);
        for (int i = 0; i < items; ++i) {
            if (lines)
                d.text += "\r\n";
            d.boundaries.push_back(d.text.size());
            switch (Rand(8)) {
            case 0:
                d.text += Chars(false);
                break;
            case 1:
                d.text += Comment();
                break;
            case 2:
                d.text += Cdata();
                break;
            case 3:
                d.text += Pi();
                break;
            default:
                // Four of the eight draws land here. The budget may have run out since the loop
                // began, and then nothing is added.
                if (m_budget > 0)
                    Element(d, Name(), depth + 1);
                break;
            }
            d.boundaries.push_back(d.text.size());
        }
        if (lines)
            d.text += "\r\n";
        // Taken after the line break, so the entry covers the tag alone: 4 bytes for "</a>", 5 for
        // "</a >".
        std::size_t endStart = d.text.size();
        d.text += "</" + name + (Chance(6) ? " >" : ">");
        d.endTags.push_back({endStart, d.text.size() - endStart});
    }

    std::mt19937 m_rng;
    int m_budget = 0;
};
