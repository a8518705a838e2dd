#include "client/storage/XmlElementIndex.h"

#include <algorithm>

void XmlElementIndex::Reset(std::uint32_t capacity)
{
    capacity = std::max<std::uint32_t>(capacity, 1);
    KeepBlocksFor(capacity);
    m_freeHead = 0;
    while (m_capacity < capacity)
        AddBlock(std::min(capacity - m_capacity, xmlrec::kBlockRecords));
    m_inUse = 0;
    Append(0, 0, 0, 1);
}

// A parse of a text like the last one reuses its blocks instead of
// touching fresh pages: the full blocks it needs, and a last block that is
// large enough on its own. Only the last block may be short, since record
// numbers address blocks of 65,536.
void XmlElementIndex::KeepBlocksFor(std::uint32_t capacity)
{
    std::size_t keep = 0;
    std::uint32_t kept = 0;
    while (keep < m_blocks.size() && kept < capacity) {
        std::uint32_t size = m_blockSizes[keep];
        if (size < xmlrec::kBlockRecords && size < capacity - kept)
            break;
        kept += size;
        ++keep;
    }
    m_blocks.resize(keep);
    m_blockSizes.resize(keep);
    m_capacity = kept;
}

std::size_t XmlElementIndex::Bytes() const
{
    return std::size_t{m_capacity} * kRecordBytes + m_blocks.capacity() * sizeof(m_blocks[0]) +
           m_blockSizes.capacity() * sizeof(m_blockSizes[0]);
}

// To one and a half times the records in use: the last block first grows
// to its full 65,536 records, then new blocks follow.
void XmlElementIndex::Grow()
{
    std::uint64_t wanted = std::uint64_t{m_inUse} + m_inUse / 2;
    std::uint32_t target = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, m_inUse + 1u), 0xFFFFFFFFu));
    while (m_capacity < target) {
        std::uint32_t last = m_blockSizes.empty() ? xmlrec::kBlockRecords : m_blockSizes.back();
        std::uint32_t more = target - m_capacity;
        if (last < xmlrec::kBlockRecords)
            ResizeLastBlock(std::min(xmlrec::kBlockRecords, last + more));
        else
            AddBlock(std::min(more, xmlrec::kBlockRecords));
    }
}

void XmlElementIndex::AddBlock(std::uint32_t records)
{
    m_blocks.push_back(NewBlock(records));
    m_blockSizes.push_back(records);
    m_capacity += records;
}

void XmlElementIndex::ResizeLastBlock(std::uint32_t records)
{
    std::uint32_t old = m_blockSizes.back();
    Block block = NewBlock(records);
    Block& last = m_blocks.back();
    std::uint32_t used = std::min(old, m_inUse - (m_capacity - old));
    std::copy_n(last.start.get(), used, block.start.get());
    std::copy_n(last.parent.get(), used, block.parent.get());
    std::copy_n(last.geometry.get(), used, block.geometry.get());
    std::copy_n(last.size.get(), used, block.size.get());
    last = std::move(block);
    m_blockSizes.back() = records;
    m_capacity += records - old;
}

// Left uninitialised, so that a block costs nothing until its records are
// handed out.
XmlElementIndex::Block XmlElementIndex::NewBlock(std::uint32_t records)
{
    Block b;
    b.start = std::make_unique_for_overwrite<std::uint32_t[]>(records);
    b.parent = std::make_unique_for_overwrite<std::uint32_t[]>(records);
    b.geometry = std::make_unique_for_overwrite<std::uint32_t[]>(records);
    b.size = std::make_unique_for_overwrite<std::uint16_t[]>(records);
    return b;
}
