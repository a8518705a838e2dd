#pragma once

#include "platform/system/UniqueFd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// One ITEM of a month file: one online period. CP936 texts, unescaped.
struct RecordEntry
{
    std::string user;      // user name of the login
    std::string startTime; // "%Y-%m-%d %H:%M:%S"
    std::string endTime;   // empty while the period is open
    std::string ip;        // dotted IPv4 address; may be empty
    std::string errorCode; // "正常断开" / "非法断开"; empty while open
    std::string send;      // bytes sent, decimal; empty unless closed normally
    std::string recv;      // bytes received, decimal

    bool IsOpen() const { return endTime.empty(); }
    bool operator==(const RecordEntry&) const = default;
};

// The seven texts of an entry, in the order of RecordEntry and of an ITEM
// line.
enum class RecordField
{
    User,
    StartTime,
    EndTime,
    Ip,
    ErrorCode,
    Send,
    Recv,
};
inline constexpr std::size_t kRecordFields = 7;

// Where one entry's texts lie in PackedEntries::texts: one after another
// from `begin`, field i ending at ends[i].
struct PackedEntry
{
    std::uint32_t begin = 0;
    std::array<std::uint32_t, kRecordFields> ends{};

    std::string_view Text(std::string_view texts, RecordField field) const
    {
        const auto i = static_cast<std::size_t>(field);
        const std::uint32_t from = i == 0 ? begin : ends[i - 1];
        return texts.substr(from, ends[i] - from);
    }
    RecordEntry Entry(std::string_view texts) const;
};

// Every entry of a month file, newest first, as its texts unescaped in one
// block: what a reader that keeps the entries of many files holds, with one
// allocation per file instead of seven strings per entry.
struct PackedEntries
{
    std::string texts;
    std::vector<PackedEntry> entries;
};

// A month file as a list of entries, newest first, in the layout the client
// writes: the GB2312 declaration line, "<record>", one ITEM line per entry
// with its seven attributes in a fixed order, "</record>", CR LF line ends.
//
// A file in that layout is read line by line, and only as far as asked: the
// entries not read are carried as bytes and written back unchanged, so the
// connection's open and close touch the top entry without parsing the rest.
// Any other file is read through the XML document and written back in the
// client's layout.
class RecordFile
{
public:
    enum class Status
    {
        Missing,       // no regular file at the path
        Unreadable,    // a file whose bytes could not be read; never write over it
        NotWellFormed, // read, but not a well-formed document; entries hold what was read
        WellFormed,
    };

    // An empty month: the declaration and an empty root.
    RecordFile();

    // What the status of LoadTop speaks for.
    enum class Verdict
    {
        WholeFile, // every byte of the file
        Head,      // the declaration, the root and the top entry only
    };

    // Reads every entry.
    Status Load(const std::string& path);
    // Reads every entry into `packed` (emptied first) as Load would, leaving
    // this file empty; the status is Load's.
    Status LoadPacked(const std::string& path, PackedEntries& packed);
    // Reads the top entry only (Entries() holds at most one). With the head's
    // verdict only the head of a large file is read: the file stays open
    // until the next load or Save(), which copies the rest from it.
    Status LoadTop(const std::string& path, Verdict verdict = Verdict::WholeFile);
    // Replaces the file as a whole; false when not every byte was written,
    // the old file then being left intact. A save after a head read of a
    // large file closes that file: until the next load this object then has
    // no rest to write, and a further Save() fails.
    bool Save(const std::string& path);

    // The entries read so far, newest first.
    const std::vector<RecordEntry>& Entries() const { return m_entries; }
    // Hands the entries to a reader that keeps them; the file is then empty.
    std::vector<RecordEntry> TakeEntries();
    // The file's bytes as Save writes them; empty when Save() would fail.
    std::string Text() const;

    void InsertFirst(RecordEntry entry);
    // Removes the entry at `index` of Entries().
    void Erase(std::size_t index);
    // Writes the end time and the reason into the top entry, and the traffic
    // when `send` / `recv` are given; false (nothing changed) when there is
    // no entry or the top entry is already closed.
    bool CloseTop(std::string_view endTime, std::string_view reason,
                  const std::string* send = nullptr, const std::string* recv = nullptr);

private:
    // Where an entry's line came from: a span of m_text, or none when the
    // line is written from the entry.
    struct Source
    {
        std::size_t offset = 0;
        std::size_t length = 0; // 0: write from the entry
    };

    enum class Scope
    {
        Every,       // every entry
        TopAndCheck, // the top entry, and a check that the rest is in layout
        Top,         // the top entry
    };
    // Reads the file's bytes into m_text, or with `head` only the first of
    // them, leaving the file open in m_unread; the failure, or none.
    std::optional<Status> ReadText(const std::string& path, bool head);
    // Reads what ReadText left unread; false on a read error.
    bool ReadUnread();
    Status Read(const std::string& path, Scope scope);
    // Reads m_text in the client's layout as far as `scope` asks; false at
    // the first byte out of that layout.
    bool ReadInLayout(Scope scope);
    // Where the bytes last proved in layout begin when `text` from `from`
    // on ends with them; npos otherwise.
    std::size_t ProvenStart(std::string_view text, std::size_t from) const;
    Status ReadAsDocument(const std::string& path);
    void Clear();
    // The file's bytes in order; `written` holds the lines made from entries.
    std::vector<std::string_view> Pieces(std::vector<std::string>& written) const;

    std::string m_text;        // the file's bytes, or the root's end tag alone
    sys::UniqueFd m_unread;    // the file, when its bytes past m_text are unread
    bool m_unreadGone = false; // a save took the file of the unread bytes
    std::string m_packing;     // where LoadPacked gathers the values of a file
    std::vector<RecordEntry> m_entries;
    std::vector<Source> m_sources; // one per entry
    std::size_t m_rest = 0;        // offset in m_text of what follows the entries read
    // Complete ITEM lines and the end tag, from m_provenFrom on, as the last
    // checked read found them after its top entry. The connection's close
    // finds them again after the top entry it closes and the one it closed
    // before, so only those two lines need checking, not the whole month.
    std::string m_proven;
    std::size_t m_provenFrom = std::string::npos;
    bool m_restProven = false; // m_text from m_rest on is such bytes
};

// The ITEM line of an entry, as the client writes it (with CR LF).
std::string RecordLine(const RecordEntry& entry);

} // namespace records
