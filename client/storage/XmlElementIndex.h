#pragma once

#include "client/storage/XmlElementRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The element records of a CXmlDoc as they are stored: 14 bytes a record,
// in four arrays per block of 65,536 records (start, parent, geometry word,
// subtree size), with a table of blocks. The links between elements are
// not stored here: XmlDocument derives them from the order the parse hands
// records out in, and keeps explicit links only for records that edits
// touched. Records are handed out in order and never reused before the next
// Reset; deleted ones go on a free chain, linked through their start field.
class XmlElementIndex
{
public:
    // Bytes one record takes in the blocks.
    static constexpr std::size_t kRecordBytes = 3 * sizeof(std::uint32_t) + sizeof(std::uint16_t);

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
    // Allocate and fill in one step, for the parse.
    std::uint32_t Append(std::uint32_t start, std::uint32_t parent, std::uint32_t geometry,
                         std::uint16_t size)
    {
        std::uint32_t n = Allocate();
        Block& b = m_blocks[n >> xmlrec::kBlockBits];
        std::uint32_t slot = n & (xmlrec::kBlockRecords - 1);
        b.start[slot] = start;
        b.parent[slot] = parent;
        b.geometry[slot] = geometry;
        b.size[slot] = size;
        return n;
    }

    // Buffer position of the element's '<' (the next free record, once
    // deleted).
    std::uint32_t& Start(std::uint32_t n) { return Field(&Block::start, n); }
    std::uint32_t Start(std::uint32_t n) const { return Field(&Block::start, n); }
    std::uint32_t& Parent(std::uint32_t n) { return Field(&Block::parent, n); }
    std::uint32_t Parent(std::uint32_t n) const { return Field(&Block::parent, n); }
    // Flags and the packed tag and element lengths (see XmlDocument).
    std::uint32_t& Geometry(std::uint32_t n) { return Field(&Block::geometry, n); }
    std::uint32_t Geometry(std::uint32_t n) const { return Field(&Block::geometry, n); }
    // Records in the element's subtree as the parse made it, itself
    // included; kSizeEscape when the true count is kept elsewhere.
    std::uint16_t& Size(std::uint32_t n) { return Field(&Block::size, n); }
    std::uint16_t Size(std::uint32_t n) const { return Field(&Block::size, n); }

    // Puts a record at the head of the free chain (the caller marks it
    // deleted).
    void Free(std::uint32_t n)
    {
        Start(n) = m_freeHead;
        m_freeHead = n;
    }

    bool IsValid(std::uint32_t n) const { return n < m_inUse; }
    std::uint32_t InUse() const { return m_inUse; }
    std::uint32_t FreeHead() const { return m_freeHead; }
    // Bytes held by the blocks and the block table.
    std::size_t Bytes() const;

private:
    struct Block
    {
        std::unique_ptr<std::uint32_t[]> start;
        std::unique_ptr<std::uint32_t[]> parent;
        std::unique_ptr<std::uint32_t[]> geometry;
        std::unique_ptr<std::uint16_t[]> size;
    };
    template <typename T> T& Field(std::unique_ptr<T[]> Block::*field, std::uint32_t n)
    {
        return (m_blocks[n >> xmlrec::kBlockBits].*field)[n & (xmlrec::kBlockRecords - 1)];
    }
    template <typename T> T Field(std::unique_ptr<T[]> Block::*field, std::uint32_t n) const
    {
        return (m_blocks[n >> xmlrec::kBlockBits].*field)[n & (xmlrec::kBlockRecords - 1)];
    }

    void Grow();
    void KeepBlocksFor(std::uint32_t capacity);
    void AddBlock(std::uint32_t records);
    void ResizeLastBlock(std::uint32_t records);
    static Block NewBlock(std::uint32_t records);

    std::vector<Block> m_blocks;
    std::vector<std::uint32_t> m_blockSizes;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_inUse = 0;
    std::uint32_t m_freeHead = 0;
};
