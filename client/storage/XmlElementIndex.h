#pragma once

#include "client/storage/XmlElementRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The element records of a CXmlDoc, in blocks of 65,536 records with a
// table of block addresses. Records are handed out in order and never
// reused before the next Reset; deleted ones go on a free chain.
class XmlElementIndex
{
public:
    // Drops every record and makes room for `capacity` (at least 1); record
    // 0, the document record, is in use and all zero.
    void Reset(std::uint32_t capacity);

    // A new record (contents undefined), growing the capacity to one and a
    // half times the records in use when it is full.
    std::uint32_t Allocate()
    {
        if (m_inUse == m_capacity)
            Grow();
        return m_inUse++;
    }

    XmlElementRecord& operator[](std::uint32_t n)
    {
        return m_blocks[n >> xmlrec::kBlockBits][n & (xmlrec::kBlockRecords - 1)];
    }
    const XmlElementRecord& operator[](std::uint32_t n) const
    {
        return m_blocks[n >> xmlrec::kBlockBits][n & (xmlrec::kBlockRecords - 1)];
    }

    // Marks a record deleted and puts it at the head of the free chain
    // (linked through nextSibling).
    void Free(std::uint32_t n);

    bool IsValid(std::uint32_t n) const { return n < m_inUse; }
    std::uint32_t InUse() const { return m_inUse; }
    std::uint32_t FreeHead() const { return m_freeHead; }
    // Bytes held by the blocks and the block table.
    std::size_t Bytes() const;

private:
    void Grow();
    void KeepBlocksFor(std::uint32_t capacity);
    void AddBlock(std::uint32_t records);
    void ResizeLastBlock(std::uint32_t records);

    std::vector<std::unique_ptr<XmlElementRecord[]>> m_blocks;
    std::vector<std::uint32_t> m_blockSizes;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_inUse = 0;
    std::uint32_t m_freeHead = 0;
};
