#include "platform/profile/ProfileSyntax.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KORVANEL_WIDE_LINE_STEPS 1
#endif

namespace profile {
namespace {

// Room in `ends` for the ends of one more block of 64 bytes; its place
// and size are kept at hand from block to block, and looked up again only
// when it grows.
class RoomFor64
{
public:
    explicit RoomFor64(std::vector<const char*>& ends)
        : m_ends(ends), m_data(ends.data()), m_size(ends.size())
    {
    }

    const char** After(std::size_t count)
    {
        if (m_size < count + 64) {
            m_ends.resize(std::max(2 * m_size, count + 64));
            m_data = m_ends.data();
            m_size = m_ends.size();
        }
        return m_data + count;
    }

private:
    std::vector<const char*>& m_ends;
    const char** m_data;
    std::size_t m_size;
};

// The ends after the last whole block: the breaks of the rest, then the
// end of a last line without one.
std::size_t EndsOfTheRest(std::string_view text, std::size_t done, std::vector<const char*>& ends,
                          std::size_t count)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    while (done < size) { // an empty text may have no bytes at all
        const void* nl = std::memchr(begin + done, '\n', size - done);
        if (nl == nullptr)
            break;
        if (ends.size() == count)
            ends.resize(std::max<std::size_t>(2 * ends.size(), 16));
        ends[count++] = static_cast<const char*>(nl);
        done = static_cast<std::size_t>(static_cast<const char*>(nl) - begin) + 1;
    }
    const char* const last = count > 0 ? ends[count - 1] + 1 : begin; // the last line's start
    if (last < begin + size) {
        if (ends.size() == count)
            ends.resize(count + 1);
        ends[count++] = begin + size;
    }
    return count;
}

std::size_t NarrowEnds(std::string_view text, std::vector<const char*>& ends)
{
    const char* const begin = text.data();
    std::size_t count = 0;
    std::size_t done = 0;
#if defined(__SSE2__)
    constexpr std::uint64_t kStop = std::uint64_t{1} << 63; // bounds the search of a zero mask
    RoomFor64 room(ends);
    for (; done + 64 <= text.size(); done += 64) {
        const char** out = room.After(count);
        const char* const block = begin + done;
        std::uint64_t mask = LineBreaksOf64(block);
        // Entries past the count are overwritten later or never read.
        for (int k = 0; k < 2; ++k) {
            out[k] = block + std::countr_zero(mask | kStop);
            count += mask != 0 ? 1 : 0;
            mask &= mask - 1;
        }
        for (out += 2; mask != 0; mask &= mask - 1, ++count)
            *out++ = block + std::countr_zero(mask);
    }
#endif
    return EndsOfTheRest(text, done, ends, count);
}

#ifdef KORVANEL_WIDE_LINE_STEPS
// Two 32-byte compares a block; the count and each end one instruction.
[[gnu::target("avx2,bmi,popcnt")]] std::size_t WideEnds(std::string_view text,
                                                        std::vector<const char*>& ends)
{
    const char* const begin = text.data();
    const __m256i breaks = _mm256_set1_epi8('\n');
    std::size_t count = 0;
    std::size_t done = 0;
    RoomFor64 room(ends);
    for (; done + 64 <= text.size(); done += 64) {
        const char** out = room.After(count);
        const char* const block = begin + done;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        std::uint64_t mask =
            std::uint64_t{
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, breaks)))}
                << 32 |
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, breaks)));
        const auto found = static_cast<std::size_t>(_mm_popcnt_u64(mask));
        // Entries past the count are overwritten later or never read; a
        // zero mask counts 64 trailing zeros, just past the block.
        for (int k = 0; k < 2; ++k) {
            out[k] = block + _tzcnt_u64(mask);
            mask = _blsr_u64(mask);
        }
        for (std::size_t k = 2; k < found; ++k) {
            out[k] = block + _tzcnt_u64(mask);
            mask = _blsr_u64(mask);
        }
        count += found;
    }
    return EndsOfTheRest(text, done, ends, count);
}
#endif

} // namespace

bool HasWideLineSteps()
{
#ifdef KORVANEL_WIDE_LINE_STEPS
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
    return wide;
#else
    return false;
#endif
}

std::size_t FindLineEnds(std::string_view text, std::vector<const char*>& ends, LineSteps steps)
{
#ifdef KORVANEL_WIDE_LINE_STEPS
    if (steps == LineSteps::Widest && HasWideLineSteps())
        return WideEnds(text, ends);
#endif
    (void)steps;
    return NarrowEnds(text, ends);
}

} // namespace profile
