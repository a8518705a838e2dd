#pragma once

#include "client/storage/CXmlDoc.h"

#include <cstdint>
#include <string>
#include <vector>

// The index of a CXmlDoc in document order, with record numbers replaced by
// positions in the list, so that two documents built in different ways
// compare equal exactly when their indexes describe the same elements.
struct XmlIndexEntry
{
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t tagLengths;
    std::uint32_t flags;
    int parent; // entry of the parent; -1 for the document record

    bool operator==(const XmlIndexEntry&) const = default;
};

namespace xmlindex {

// The children of record n in order; a broken link (parent, previous or
// last-child link, first-child flag, a deleted record in the tree, a cycle)
// is reported in `problem`.
inline std::vector<std::uint32_t> Children(const CXmlDoc& doc, std::uint32_t n, std::size_t& budget,
                                           std::string& problem)
{
    std::vector<std::uint32_t> kids;
    std::uint32_t first = doc.GetRecord(n).firstChild;
    std::uint32_t last = 0;
    for (std::uint32_t c = first; c != 0; c = doc.GetRecord(c).nextSibling) {
        if (c >= doc.GetRecordsInUse() || budget-- == 0) {
            problem = "bad sibling link after " + std::to_string(last);
            return kids;
        }
        XmlElementRecord r = doc.GetRecord(c);
        if (r.parent != n)
            problem = "parent link of " + std::to_string(c);
        if ((r.flags & xmlrec::kDeleted) != 0)
            problem = "deleted record " + std::to_string(c) + " in the tree";
        if (((r.flags & xmlrec::kFirstChild) != 0) != (c == first))
            problem = "first-child flag of " + std::to_string(c);
        if (c != first && r.prevSibling != last)
            problem = "previous link of " + std::to_string(c);
        kids.push_back(c);
        last = c;
    }
    if (first != 0 && doc.GetRecord(first).prevSibling != last)
        problem = "last-child link of " + std::to_string(n);
    return kids;
}

} // namespace xmlindex

inline std::vector<XmlIndexEntry> SnapshotIndex(const CXmlDoc& doc, std::string& problem)
{
    std::vector<XmlIndexEntry> out;
    XmlElementRecord root = doc.GetRecord(0);
    out.push_back({root.start, root.length, root.tagLengths, root.flags, -1});
    std::size_t budget = doc.GetRecordsInUse();
    struct Frame
    {
        std::vector<std::uint32_t> kids;
        std::size_t next;
        int entry;
    };
    std::vector<Frame> frames{{xmlindex::Children(doc, 0, budget, problem), 0, 0}};
    while (!frames.empty() && problem.empty()) {
        Frame& f = frames.back();
        if (f.next == f.kids.size()) {
            frames.pop_back();
            continue;
        }
        std::uint32_t c = f.kids[f.next++];
        int parentEntry = f.entry;
        XmlElementRecord r = doc.GetRecord(c);
        out.push_back({r.start, r.length, r.tagLengths, r.flags, parentEntry});
        int entry = static_cast<int>(out.size()) - 1;
        frames.push_back({xmlindex::Children(doc, c, budget, problem), 0, entry});
    }
    return out;
}
