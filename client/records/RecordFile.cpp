#include "client/records/RecordFile.h"

#include "client/storage/CXmlDoc.h"
#include "client/storage/XmlEscape.h"
#include "platform/system/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace records {
namespace {

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
constexpr std::string_view kTail = "</record>\r\n";
// The XML document reads no larger text.
constexpr off_t kMaxFile = 0xFFFFFFF0;
// What a read of the head takes of a larger file: room for a top entry
// with long values.
constexpr std::size_t kHeadRead = 16384;

std::string RecordEntry::*const kFields[kRecordFields] = {
    &RecordEntry::user,      &RecordEntry::startTime, &RecordEntry::endTime, &RecordEntry::ip,
    &RecordEntry::errorCode, &RecordEntry::send,      &RecordEntry::recv};

constexpr const char* kAttributes[kRecordFields] = {"user",       "start_time", "end_time", "ip",
                                                    "error_code", "send",       "recv"};

std::optional<off_t> RegularFileSize(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_size;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view what)
{
    return text.size() - at >= what.size() &&
           std::memcmp(text.data() + at, what.data(), what.size()) == 0;
}

// A constant part of an ITEM line (at most 16 bytes), zero-padded to 16.
struct LinePart
{
    char bytes[16] = {};
    std::size_t length = 0;

    constexpr explicit LinePart(std::string_view text) : length(text.size())
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes[i] = text[i];
    }
    constexpr std::string_view View() const { return {bytes, length}; }
};

constexpr LinePart kLineStart{"<ITEM user=\""};
// What follows each of the seven values of an ITEM line, from its closing
// quote up to the next value's opening quote (or the line end).
constexpr std::array<LinePart, 7> kAfterValue = {
    LinePart{"\" start_time=\""}, LinePart{"\" end_time=\""}, LinePart{"\" ip=\""},
    LinePart{"\" error_code=\""}, LinePart{"\" send=\""},     LinePart{"\" recv=\""},
    LinePart{"\"/>\r\n"}};

// Whether `part` stands at `at`: one 16-byte compare where the target has
// SSE2 and the text is long enough.
[[gnu::always_inline]] inline bool HasPartAt(std::string_view text, std::size_t at,
                                             const LinePart& part)
{
#if defined(__SSE2__)
    if (text.size() - at >= 16) {
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part.bytes));
        const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(want, have)));
        const unsigned needed = (1u << part.length) - 1u;
        return (same & needed) == needed;
    }
#endif
    return StartsWith(text, at, part.View());
}

// The offset of the first '"' at or after `at`; npos when a '<' comes first
// or there is none. A value holds neither (the writer escapes both), and
// since neither is a CP936 trail byte a byte search finds them; nor is '&',
// which `reference` tells of: the value then holds a reference. Values are
// short: where the target has SSE2 one 16-byte step usually finds the end.
[[gnu::always_inline]] inline std::size_t ValueEnd(std::string_view text, std::size_t at,
                                                   bool& reference)
{
    reference = false;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i markup = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; text.size() - at >= 16; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quote)));
        const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, markup)));
        const auto amps =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, ampersand)));
        if ((quotes | marks) != 0) {
            const unsigned first = (quotes | marks) & (0u - (quotes | marks));
            reference = reference || (amps & (first - 1u)) != 0;
            return (quotes & first) != 0 ? at + static_cast<std::size_t>(__builtin_ctz(first))
                                         : std::string_view::npos;
        }
        reference = reference || amps != 0;
    }
#endif
    for (; at < text.size(); ++at) {
        if (text[at] == '"')
            return at;
        if (text[at] == '<')
            return std::string_view::npos;
        reference = reference || text[at] == '&';
    }
    return std::string_view::npos;
}

// What the layout reader does with the values of a line: keeps them in an
// entry (none: skips them) or packs them.
struct EntrySink
{
    RecordEntry* entry;

    template <std::size_t I> void Value(std::string_view raw, bool reference)
    {
        if (entry == nullptr)
            return;
        std::string& field = entry->*kFields[I];
        if (reference)
            field = xmlescape::Unescape(raw);
        else
            field.assign(raw);
    }
};

// Gathers the values of lines of `text` one after another at `out`, which
// has room for all of them and 32 bytes more. The texts of a packed block
// stay within the file's size (unescaping only shortens), so 32-bit offsets
// hold them.
struct PackSink
{
    std::string_view text;
    char* out;
    std::size_t used;
    // Written in place: a line's ends gathered apart and then copied whole
    // stalled on the copy.
    PackedEntry* entry;

    template <std::size_t I> void Value(std::string_view raw, bool reference)
    {
        if (reference) {
            const std::string value = xmlescape::Unescape(raw);
            std::memcpy(out + used, value.data(), value.size());
            used += value.size();
        } else {
            Copy(raw);
        }
        entry->ends[I] = static_cast<std::uint32_t>(used);
    }

    // Values are short: where the target has SSE2 and 32 bytes of the text
    // follow, one or two 16-byte copies take them (the bytes past the value
    // are overwritten by what comes next).
    [[gnu::always_inline]] void Copy(std::string_view raw)
    {
#if defined(__SSE2__)
        if (raw.size() <= 32 &&
            static_cast<std::size_t>(text.data() + text.size() - raw.data()) >= 32) {
            const auto* from = reinterpret_cast<const __m128i*>(raw.data());
            auto* to = reinterpret_cast<__m128i*>(out + used);
            _mm_storeu_si128(to, _mm_loadu_si128(from));
            if (raw.size() > 16)
                _mm_storeu_si128(to + 1, _mm_loadu_si128(from + 1));
            used += raw.size();
            return;
        }
#endif
        std::memcpy(out + used, raw.data(), raw.size());
        used += raw.size();
    }
};

// Steps over value I of a line and the constant part after it, handing the
// value as it stands to `sink`.
template <std::size_t I, class Sink>
[[gnu::always_inline]] inline bool StepValue(std::string_view text, std::size_t& at, Sink& sink)
{
    bool reference = false;
    const std::size_t end = ValueEnd(text, at, reference);
    if (end == std::string_view::npos || !HasPartAt(text, end, kAfterValue[I]))
        return false;
    sink.template Value<I>(text.substr(at, end - at), reference);
    at = end + kAfterValue[I].length;
    return true;
}

template <class Sink, std::size_t... I>
std::size_t ReadLine(std::string_view text, std::size_t at, Sink& sink, std::index_sequence<I...>)
{
    if (!HasPartAt(text, at, kLineStart))
        return std::string_view::npos;
    at += kLineStart.length;
    return (StepValue<I>(text, at, sink) && ...) ? at : std::string_view::npos;
}

// Reads the ITEM line at `at` in the client's layout, handing its values to
// `sink`; the offset past its line end, or npos when the line is in another
// form.
template <class Sink> std::size_t ReadLine(std::string_view text, std::size_t at, Sink& sink)
{
    return ReadLine(text, at, sink, std::make_index_sequence<kAfterValue.size()>());
}

// Packs every entry of `text` when the whole text is in the client's layout.
bool PackInLayout(std::string_view text, std::string& scratch, PackedEntries& packed)
{
    if (!StartsWith(text, 0, kHead))
        return false;
    if (scratch.size() < text.size() + 32)
        scratch.resize(text.size() + 32);
    PackSink sink{text, scratch.data(), 0, nullptr};
    for (std::size_t at = kHead.size();;) {
        if (StartsWith(text, at, kTail)) {
            // One allocation of the block's own size.
            packed.texts.assign(scratch.data(), sink.used);
            return at + kTail.size() == text.size();
        }
        sink.entry = &packed.entries.emplace_back();
        sink.entry->begin = static_cast<std::uint32_t>(sink.used);
        at = ReadLine(text, at, sink);
        if (at == std::string_view::npos)
            return false;
    }
}

void Pack(const RecordEntry& entry, PackedEntries& packed)
{
    PackedEntry& spans = packed.entries.emplace_back();
    spans.begin = static_cast<std::uint32_t>(packed.texts.size());
    for (std::size_t i = 0; i < kRecordFields; ++i) {
        packed.texts += entry.*kFields[i];
        spans.ends[i] = static_cast<std::uint32_t>(packed.texts.size());
    }
}

void AppendLine(std::string& out, const RecordEntry& entry)
{
    out += kLineStart.View();
    for (std::size_t i = 0; i < kAfterValue.size(); ++i) {
        const std::string& value = entry.*kFields[i];
        if (value.find_first_of("<>&'\"") == std::string::npos)
            out += value;
        else
            out += xmlescape::EscapeAttribute(value);
        out += kAfterValue[i].View();
    }
}

// Reads up to `limit` bytes of `fd` from where it stands; false on a read
// error.
bool ReadUpTo(int fd, std::size_t limit, std::string& bytes)
{
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

} // namespace

RecordEntry PackedEntry::Entry(std::string_view texts) const
{
    RecordEntry entry;
    for (std::size_t i = 0; i < kRecordFields; ++i)
        entry.*kFields[i] = Text(texts, static_cast<RecordField>(i));
    return entry;
}

std::string RecordLine(const RecordEntry& entry)
{
    std::string line;
    AppendLine(line, entry);
    return line;
}

RecordFile::RecordFile()
{
    Clear();
}

void RecordFile::Clear()
{
    // Bytes proved in layout move aside before m_text is used again.
    if (m_restProven) {
        std::swap(m_text, m_proven);
        m_provenFrom = m_rest;
        m_restProven = false;
    }
    m_text.assign(kTail);
    m_unread.Reset();
    m_unreadGone = false;
    m_entries.clear();
    m_sources.clear();
    m_rest = 0;
}

RecordFile::Status RecordFile::Load(const std::string& path)
{
    return Read(path, Scope::Every);
}

RecordFile::Status RecordFile::LoadTop(const std::string& path, Verdict verdict)
{
    return Read(path, verdict == Verdict::Head ? Scope::Top : Scope::TopAndCheck);
}

std::optional<RecordFile::Status> RecordFile::ReadText(const std::string& path, bool head)
{
    Clear();
    // Not blocking: whatever is at the path, opening it never waits (a FIFO
    // is then no regular file).
    sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info
    {
    };
    if (fd.Get() < 0)
        return RegularFileSize(path) ? Status::Unreadable : Status::Missing;
    if (::fstat(fd.Get(), &info) != 0)
        return Status::Unreadable;
    if (!S_ISREG(info.st_mode))
        return Status::Missing;
    if (info.st_size > kMaxFile)
        return Status::Unreadable;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (head && size > kHeadRead) {
        if (!ReadUpTo(fd.Get(), kHeadRead, m_text)) {
            Clear();
            return Status::Unreadable;
        }
        m_unread = std::move(fd);
        return std::nullopt;
    }
    // Into the buffer this object already has: a file read again and again
    // is not paged in anew each time.
    if (!sys::ReadToEnd(fd.Get(), size, m_text)) {
        Clear();
        return Status::Unreadable;
    }
    return std::nullopt;
}

bool RecordFile::ReadUnread()
{
    const bool read = sys::AppendToEnd(m_unread.Get(), static_cast<off_t>(m_text.size()), m_text);
    m_unread.Reset();
    m_entries.clear();
    m_sources.clear();
    return read;
}

RecordFile::Status RecordFile::Read(const std::string& path, Scope scope)
{
    if (const std::optional<Status> failed = ReadText(path, scope == Scope::Top))
        return *failed;
    if (ReadInLayout(scope))
        return Status::WellFormed;
    // The head was not enough to tell: the whole file then.
    if (m_unread.Valid()) {
        if (!ReadUnread()) {
            Clear();
            return Status::Unreadable;
        }
        if (ReadInLayout(scope))
            return Status::WellFormed;
    }
    // Past the top entry the bytes are carried as they are; only the verdict
    // is the document's.
    if (scope == Scope::TopAndCheck && !m_entries.empty())
        return CXmlDoc().LoadFile(path) ? Status::WellFormed : Status::NotWellFormed;
    return ReadAsDocument(path);
}

RecordFile::Status RecordFile::LoadPacked(const std::string& path, PackedEntries& packed)
{
    packed.texts.clear();
    packed.entries.clear();
    if (const std::optional<Status> failed = ReadText(path, false))
        return *failed;
    Status status = Status::WellFormed;
    if (m_text.size() > kMaxFile || !PackInLayout(m_text, m_packing, packed)) {
        packed.texts.clear();
        packed.entries.clear();
        status = ReadAsDocument(path);
        for (const RecordEntry& entry : m_entries)
            Pack(entry, packed);
        // The document is read anew: a file that grew meanwhile could not
        // be named by 32-bit offsets.
        if (packed.texts.size() > kMaxFile) {
            packed = {};
            status = Status::Unreadable;
        }
    }
    Clear();
    return status;
}

bool RecordFile::ReadInLayout(Scope scope)
{
    const std::string_view text = m_text;
    if (!StartsWith(text, 0, kHead))
        return false;
    std::size_t at = kHead.size();
    m_rest = at;
    // Known only past the top entry, which is read in any case.
    std::size_t proven = std::string::npos;
    for (;;) {
        if (at == proven || StartsWith(text, at, kTail)) {
            // With bytes unread, the end tag may not be the file's end.
            const bool whole =
                at == proven || (at + kTail.size() == text.size() && !m_unread.Valid());
            m_restProven = whole && scope == Scope::TopAndCheck;
            return whole;
        }
        if (!m_entries.empty() && scope != Scope::Every) {
            if (scope == Scope::Top)
                return true;
            EntrySink skip{nullptr};
            at = ReadLine(text, at, skip);
            if (at == std::string_view::npos)
                return false;
            continue;
        }
        RecordEntry entry;
        EntrySink sink{&entry};
        const std::size_t end = ReadLine(text, at, sink);
        if (end == std::string_view::npos)
            return false;
        m_entries.push_back(std::move(entry));
        m_sources.push_back({at, end - at});
        m_rest = end;
        at = end;
        if (scope == Scope::TopAndCheck)
            proven = ProvenStart(text, at);
    }
}

std::size_t RecordFile::ProvenStart(std::string_view text, std::size_t from) const
{
    if (m_provenFrom == std::string::npos)
        return std::string::npos;
    const std::string_view bytes = std::string_view(m_proven).substr(m_provenFrom);
    if (text.size() - from < bytes.size())
        return std::string::npos;
    const std::size_t start = text.size() - bytes.size();
    return std::memcmp(text.data() + start, bytes.data(), bytes.size()) == 0 ? start
                                                                             : std::string::npos;
}

RecordFile::Status RecordFile::ReadAsDocument(const std::string& path)
{
    Clear();
    CXmlDoc doc;
    const bool wellFormed = doc.LoadFile(path);
    if (!wellFormed && doc.GetTextLength() == 0 && RegularFileSize(path).value_or(0) > 0)
        return Status::Unreadable;
    doc.RewindLevel();
    if (doc.FindNext("record")) {
        while (doc.FindNextChild("ITEM")) {
            RecordEntry& entry = m_entries.emplace_back();
            for (std::size_t i = 0; i < std::size(kFields); ++i)
                doc.ReadChildAttribute(kAttributes[i], entry.*kFields[i]);
            m_sources.emplace_back();
        }
    }
    return wellFormed ? Status::WellFormed : Status::NotWellFormed;
}

std::vector<std::string_view> RecordFile::Pieces(std::vector<std::string>& written) const
{
    const std::string_view text = m_text;
    written.clear();
    written.reserve(m_entries.size());
    std::vector<std::string_view> pieces{kHead};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Source& source = m_sources[i];
        std::string_view line;
        if (source.length != 0) {
            line = text.substr(source.offset, source.length);
        } else {
            written.push_back(RecordLine(m_entries[i]));
            line = written.back();
        }
        // Lines that follow each other in the file's bytes go as one piece.
        std::string_view& last = pieces.back();
        if (source.length != 0 && last.data() + last.size() == line.data())
            last = std::string_view(last.data(), last.size() + line.size());
        else
            pieces.push_back(line);
    }
    const std::string_view rest = text.substr(m_rest);
    std::string_view& last = pieces.back();
    if (last.data() + last.size() == rest.data())
        last = std::string_view(last.data(), last.size() + rest.size());
    else
        pieces.push_back(rest);
    return pieces;
}

std::string RecordFile::Text() const
{
    if (m_unreadGone)
        return {};
    std::vector<std::string> written;
    std::string out;
    for (std::string_view piece : Pieces(written))
        out += piece;
    if (m_unread.Valid())
        sys::AppendToEnd(m_unread.Get(), static_cast<off_t>(m_text.size()), out);
    return out;
}

bool RecordFile::Save(const std::string& path)
{
    if (m_unreadGone)
        return false;
    std::vector<std::string> written;
    const std::vector<std::string_view> pieces = Pieces(written);
    if (!m_unread.Valid())
        return sys::WriteFileAtomically(path, pieces);
    m_unreadGone = true;
    return sys::WriteFileAtomically(
        path, pieces, sys::FileRest{std::move(m_unread), static_cast<off_t>(m_text.size())});
}

std::vector<RecordEntry> RecordFile::TakeEntries()
{
    std::vector<RecordEntry> entries = std::move(m_entries);
    Clear();
    return entries;
}

void RecordFile::InsertFirst(RecordEntry entry)
{
    m_entries.insert(m_entries.begin(), std::move(entry));
    m_sources.insert(m_sources.begin(), Source{});
}

void RecordFile::Erase(std::size_t index)
{
    if (index >= m_entries.size())
        return;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(index));
}

bool RecordFile::CloseTop(std::string_view endTime, std::string_view reason,
                          const std::string* send, const std::string* recv)
{
    if (m_entries.empty() || !m_entries.front().IsOpen())
        return false;
    RecordEntry& top = m_entries.front();
    top.endTime.assign(endTime);
    top.errorCode.assign(reason);
    if (send)
        top.send = *send;
    if (recv)
        top.recv = *recv;
    m_sources.front() = Source{};
    return true;
}

} // namespace records
