#include "client/records/RecordQuery.h"

#include "client/records/LocalClock.h"
#include "client/records/MonthFileEdits.h"
#include "client/records/RecordStore.h"
#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_set>

using namespace cp936::literals;

namespace records {
namespace {

struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

bool IsAll(const std::string& choice)
{
    return choice == AllChoice();
}

// Every regular file of the folder with its title (the name without its
// extension), names in descending order.
struct FolderFile
{
    std::string name;
    std::string title;
};

std::vector<FolderFile> FolderFiles(const std::string& folder)
{
    std::vector<FolderFile> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::filesystem::path& path = it->path();
        files.push_back({path.filename().string(), path.stem().string()});
    }
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name > b.name; });
    return files;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Loads every month file `paths` names that is well-formed and hands its
// entries to `visit`; the number of files that loaded.
int ForEachMonthFile(const RecordStore& store, const std::vector<std::string>& paths,
                     const std::function<void(PackedEntries&)>& visit)
{
    int loaded = 0;
    RecordFile file;
    PackedEntries packed;
    for (const std::string& path : paths) {
        {
            std::lock_guard lock(store.Lock());
            if (file.LoadPacked(path, packed) != RecordFile::Status::WellFormed)
                continue;
        }
        ++loaded;
        visit(packed);
    }
    return loaded;
}

// Room for `more` rows, and for as many per file as so far in the rest of
// `files` files when `visited` have been read: rows added one by one would
// be moved again and again as the vector grows. At least twice the room
// there was, so that it never grows more often than it would alone.
void MakeRoom(std::vector<RecordRow>& rows, std::size_t more, std::size_t visited,
              std::size_t files)
{
    const std::size_t needed = rows.size() + more;
    if (needed <= rows.capacity())
        return;
    rows.reserve(std::max({needed, needed * files / visited, 2 * rows.capacity()}));
}

// Whether characters 9 and 10 of a year-month-day text, the day, are `day`;
// a shorter text has no day.
bool OnDay(std::string_view start, const std::string& day)
{
    return start.size() >= 8 && start.substr(8, 2) == day;
}

} // namespace

const std::string& AllChoice()
{
    static const std::string all = "所有"_gbk;
    return all;
}

RecordEntry RecordRow::Entry() const
{
    return m_spans.Entry(*m_texts);
}

std::string RecordRow::Cell(int column) const
{
    switch (column) {
    case 0:
        return std::to_string(m_number);
    case 1:
        return std::string(Text(RecordField::User));
    case 2:
        return std::string(Text(RecordField::StartTime));
    case 3:
        return DurationText(Duration());
    case 4:
        return std::string(Text(RecordField::Ip));
    case 5:
        return std::string(Text(RecordField::ErrorCode));
    case 6:
        return std::string(Text(RecordField::Send));
    case 7:
        return std::string(Text(RecordField::Recv));
    default:
        return {};
    }
}

std::vector<std::string> MonthFilesFor(const std::string& folder, const RecordFilter& filter)
{
    if (!IsAll(filter.year) && !IsAll(filter.month))
        return {folder + filter.year + "-" + filter.month + ".xml"};
    std::vector<std::string> paths;
    for (const FolderFile& file : FolderFiles(folder)) {
        if (!IsAll(filter.year) && !StartsWith(file.title, filter.year.substr(0, 4)))
            continue;
        if (!IsAll(filter.month) && !EndsWith(file.title, filter.month.substr(0, 2)))
            continue;
        paths.push_back(folder + file.name);
    }
    return paths;
}

RecordQueryResult RunRecordQuery(const RecordStore& store, const RecordFilter& filter)
{
    RecordQueryResult result;
    const bool anyUser = IsAll(filter.user);
    const bool anyDay = IsAll(filter.day);
    const std::vector<std::string> paths = MonthFilesFor(store.Folder(), filter);
    std::size_t visited = 0;
    result.filesRead = ForEachMonthFile(store, paths, [&](PackedEntries& packed) {
        // With a user or a day chosen most entries may be left out: the
        // rows then grow as they come.
        ++visited;
        if (anyUser && anyDay)
            MakeRoom(result.rows, packed.entries.size(), visited, paths.size());
        // The rows of the file share its texts, moved out whole.
        const auto texts = std::make_shared<const std::string>(std::move(packed.texts));
        for (const PackedEntry& spans : packed.entries) {
            const auto text = [&](RecordField field) {
                return spans.Text(*texts, field);
            };
            const std::string_view end = text(RecordField::EndTime);
            if (end.empty())
                continue; // still open
            if (!anyUser && text(RecordField::User) != filter.user)
                continue;
            const std::string_view start = text(RecordField::StartTime);
            if (!anyDay && !OnDay(start, filter.day))
                continue;
            const std::int64_t seconds = SecondsBetween(start, end);
            result.totals.Add(SplitDuration(seconds), ByteCount(text(RecordField::Send)),
                              ByteCount(text(RecordField::Recv)));
            result.rows.emplace_back(static_cast<int>(result.rows.size()) + 1, texts, spans,
                                     seconds);
        }
    });
    return result;
}

std::vector<std::string> DistinctUsers(const RecordStore& store)
{
    std::vector<std::string> users;
    // The users met so far, for a look-up that does not grow with their
    // number.
    std::unordered_set<std::string, TextHash, std::equal_to<>> met;
    ForEachMonthFile(
        store, MonthFilesFor(store.Folder(), RecordFilter{}), [&](const PackedEntries& packed) {
            for (const PackedEntry& spans : packed.entries) {
                const std::string_view user = spans.Text(packed.texts, RecordField::User);
                if (met.find(user) == met.end()) {
                    met.emplace(user);
                    users.emplace_back(user);
                }
            }
        });
    return users;
}

std::vector<std::string> YearChoices(const ILocalClock& clock)
{
    const int last = std::max(2020, clock.Now().tm_year + 1900);
    std::vector<std::string> years;
    for (int year = 2009; year <= last; ++year)
        years.push_back(std::to_string(year));
    return years;
}

std::string MonthFileOfStart(const std::string& folder, const std::string& start)
{
    const auto digit = [&](std::size_t i) {
        return i < start.size() && std::isdigit(static_cast<unsigned char>(start[i]));
    };
    if (!digit(0) || !digit(1) || !digit(2) || !digit(3) || start.size() < 7 || start[4] != '-' ||
        !digit(5) || !digit(6))
        return {};
    return folder + start.substr(0, 4) + "-" + start.substr(5, 2) + ".xml";
}

bool AddRecord(const RecordStore& store, RecordEntry entry)
{
    const std::string path = MonthFileOfStart(store.Folder(), entry.startTime);
    return !path.empty() && InsertFirstEntry(path, std::move(entry));
}

bool DeleteRecord(const RecordStore& store, const RecordEntry& entry)
{
    const std::string path = MonthFileOfStart(store.Folder(), entry.startTime);
    return !path.empty() && DeleteEntry(path, entry);
}

} // namespace records
