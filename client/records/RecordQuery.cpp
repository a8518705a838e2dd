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

using namespace cp936::literals;

namespace records {
namespace {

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
                     const std::function<void(std::vector<RecordEntry>&)>& visit)
{
    int loaded = 0;
    RecordFile file;
    for (const std::string& path : paths) {
        std::vector<RecordEntry> entries;
        {
            std::lock_guard lock(store.Lock());
            if (file.Load(path) != RecordFile::Status::WellFormed)
                continue;
            entries = file.TakeEntries();
        }
        ++loaded;
        visit(entries);
    }
    return loaded;
}

} // namespace

const std::string& AllChoice()
{
    static const std::string all = "所有"_gbk;
    return all;
}

std::string RecordRow::Cell(int column) const
{
    switch (column) {
    case 0:
        return std::to_string(number);
    case 1:
        return entry.user;
    case 2:
        return entry.startTime;
    case 3:
        return DurationText(duration);
    case 4:
        return entry.ip;
    case 5:
        return entry.errorCode;
    case 6:
        return entry.send;
    case 7:
        return entry.recv;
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
    result.filesRead = ForEachMonthFile(
        store, MonthFilesFor(store.Folder(), filter), [&](std::vector<RecordEntry>& entries) {
            for (RecordEntry& entry : entries) {
                if (entry.IsOpen())
                    continue;
                if (!anyUser && entry.user != filter.user)
                    continue;
                // Characters 9 and 10 of a year-month-day text: the day.
                if (!anyDay && entry.startTime.compare(8, 2, filter.day) != 0)
                    continue;
                RecordRow row;
                row.number = static_cast<int>(result.rows.size()) + 1;
                row.duration = SplitDuration(SecondsBetween(entry.startTime, entry.endTime));
                result.totals.Add(row.duration, ByteCount(entry.send), ByteCount(entry.recv));
                row.entry = std::move(entry);
                result.rows.push_back(std::move(row));
            }
        });
    return result;
}

std::vector<std::string> DistinctUsers(const RecordStore& store)
{
    std::vector<std::string> users;
    ForEachMonthFile(store, MonthFilesFor(store.Folder(), RecordFilter{}),
                     [&](std::vector<RecordEntry>& entries) {
                         for (RecordEntry& entry : entries) {
                             if (std::find(users.begin(), users.end(), entry.user) == users.end())
                                 users.push_back(std::move(entry.user));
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
