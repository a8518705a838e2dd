#include "client/storage/XmlElementIndex.h"

#include <algorithm>
#include <cstring>

void XmlElementIndex::Reset(std::uint32_t capacity)
{
    capacity = std::max<std::uint32_t>(capacity, 1);
    KeepBlocksFor(capacity);
    m_freeHead = 0;
    while (m_capacity < capacity)
        AddBlock(std::min(capacity - m_capacity, xmlrec::kBlockRecords));
    (*this)[0] = XmlElementRecord{};
    m_inUse = 1;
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

void XmlElementIndex::Free(std::uint32_t n)
{
    XmlElementRecord& r = (*this)[n];
    r.flags |= xmlrec::kDeleted;
    r.nextSibling = m_freeHead;
    m_freeHead = n;
}

std::size_t XmlElementIndex::Bytes() const
{
    return std::size_t{m_capacity} * sizeof(XmlElementRecord) +
           m_blocks.capacity() * sizeof(m_blocks[0]) +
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
    m_blocks.push_back(std::make_unique_for_overwrite<XmlElementRecord[]>(records));
    m_blockSizes.push_back(records);
    m_capacity += records;
}

void XmlElementIndex::ResizeLastBlock(std::uint32_t records)
{
    std::uint32_t old = m_blockSizes.back();
    auto block = std::make_unique_for_overwrite<XmlElementRecord[]>(records);
    std::uint32_t used = std::min(old, m_inUse - (m_capacity - old));
    std::memcpy(block.get(), m_blocks.back().get(), std::size_t{used} * sizeof(XmlElementRecord));
    m_blocks.back() = std::move(block);
    m_blockSizes.back() = records;
    m_capacity += records - old;
}
