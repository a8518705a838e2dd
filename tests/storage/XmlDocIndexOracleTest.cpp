/*
 * Drives CXmlDoc through seeded random edits and checks its record index after every step.
 * RandomStep draws the operation and its arguments from the generator that also made the document,
 * so the seed in a failure message is enough to replay the run. One test compares the edited index
 * with that of a fresh parse, the other looks only at the three cursor positions.
 */
#include "client/storage/CXmlDoc.h"
#include "tests/storage/XmlDocGenerator.h"
#include "tests/storage/XmlDocIndexSnapshot.h"

#include <gtest/gtest.h>
#include <string>

// After any sequence of edits the patched index must be the index a fresh
// parse of the resulting text builds.
namespace {

std::string Value(XmlDocGenerator& gen)
{
    // These include characters that need escaping, both kinds of quote, trail bytes that look like
    // ASCII marks, and a value ending in a lone lead byte, which meets whatever markup is written
    // after it.
    static const char* const kValues[] = {"",
                                          "1",
                                          "a<b&c>d",
                                          "O'Neil \"x\"",
                                          "\xD5\xFD\xB3\xA3",
                                          "\xB1\x5C\xC4\x7C",
                                          "line\r\nbreak",
                                          "ab\x81"};
    return kValues[gen.Rand(8)];
}

// One random cursor move or edit; returns a short name of what it did.
std::string RandomStep(CXmlDoc& doc, XmlDocGenerator& gen)
{
    // Results are ignored on purpose: a call that is refused, for instance because no element is
    // selected, must leave the index just as sound as one that succeeds.
    switch (gen.Rand(16)) {
    case 0:
        doc.FindNext(gen.Chance(2) ? "" : gen.Name());
        return "FindNext";
    case 1:
        doc.FindNextChild(gen.Chance(2) ? "" : gen.Name());
        return "FindNextChild";
    case 2:
        doc.Descend();
        return "Descend";
    case 3:
        doc.Ascend();
        return "Ascend";
    case 4:
        doc.RewindLevel();
        return "RewindLevel";
    case 5:
        doc.AppendElement(gen.Name(), Value(gen));
        return "AppendElement";
    case 6:
        doc.AppendElement(gen.Name(), gen.Rand(100) - 50);
        return "AppendElement(int)";
    case 7:
        doc.InsertElement(gen.Name(), Value(gen));
        return "InsertElement";
    case 8:
        doc.AppendChildElement(gen.Name(), Value(gen));
        return "AppendChildElement";
    case 9:
        doc.AppendChildElement(gen.Name(), Value(gen), CXmlDoc::kAddInsertBefore);
        return "InsertChildElement";
    case 10:
        doc.WriteText(Value(gen));
        return "WriteText";
    case 11:
        doc.WriteText(gen.Rand(1000), CXmlDoc::Position::Child);
        return "WriteChildText";
    case 12:
        doc.WriteAttribute(gen.AttributeName(), Value(gen));
        return "WriteAttribute";
    case 13:
        doc.WriteAttribute(gen.AttributeName(), gen.Rand(9));
        return "WriteAttribute(int)";
    case 14:
        doc.DeleteCurrent();
        return "DeleteCurrent";
    default:
        doc.DeleteCurrentChild();
        return "DeleteCurrentChild";
    }
}

TEST(XmlDocIndexOracle, RandomEditSequencesKeepTheIndexExact)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        XmlDocGenerator gen(seed);
        CXmlDoc doc;
        // Every tenth seed starts from an empty document, so the edits have to create the root
        // themselves.
        doc.ParseText(seed % 10 == 0 ? std::string() : gen.Make(25).text);
        std::string trail;
        for (int step = 0; step < 60; ++step) {
            trail += RandomStep(doc, gen) + " ";
            CXmlDoc fresh;
            fresh.ParseText(doc.GetText());
            std::string editedProblem, freshProblem;
            auto edited = SnapshotIndex(doc, editedProblem);
            auto expected = SnapshotIndex(fresh, freshProblem);
            // Checked first because SnapshotIndex stops its walk at a broken link, and a list cut
            // short would only give a confusing difference below.
            ASSERT_EQ(editedProblem, "") << "seed " << seed << ": " << trail;
            ASSERT_EQ(edited, expected) << "seed " << seed << ": " << trail << "\n"
                                        << doc.GetText();
            // Record 0 stands for the whole document, so its length has to follow every insertion
            // and deletion.
            ASSERT_EQ(doc.GetRecord(0).length, doc.GetTextLength());
        }
    }
}

// The cursor keeps pointing at live records whatever is deleted.
TEST(XmlDocIndexOracle, CursorNeverRestsOnADeletedRecord)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        XmlDocGenerator gen(seed);
        CXmlDoc doc;
        doc.ParseText(gen.Make(25).text);
        for (int step = 0; step < 80; ++step) {
            RandomStep(doc, gen);
            for (std::uint32_t pos : {doc.GetParentPos(), doc.GetMainPos(), doc.GetChildPos()}) {
                // Position 0 means that nothing is selected; it is also the number of the document
                // record, which is no element.
                if (pos != 0) {
                    ASSERT_EQ(doc.GetRecord(pos).flags & xmlrec::kDeleted, 0u) << "seed " << seed;
                }
            }
            // A child position is only meaningful below a main element, so losing the main element
            // must clear it too.
            if (doc.GetMainPos() == 0) {
                ASSERT_EQ(doc.GetChildPos(), 0u);
            }
        }
    }
}

} // namespace
