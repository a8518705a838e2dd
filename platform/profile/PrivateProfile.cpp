#include "PrivateProfile.h"

#include "ProfileSyntax.h"
#include "ProfileText.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace profile {
namespace {

bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// Only regular files are read: reading a folder through a stream throws.
bool ReadProfile(const std::string& path, std::string& bytes)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && sys::ReadWholeFile(path, bytes);
}

// A name or value that would not read back as written: a line break
// starts a new line (and could forge entries), '=' ends a key, ']' ends a
// section name.
bool Writable(std::string_view section, std::string_view key, std::string_view value)
{
    return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
           !Holds(key, '=') && !Holds(section, ']');
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& path)
{
    std::string bytes;
    if (!ReadProfile(path, bytes))
        return size == 0 ? std::string() : std::string(cp936::CutToBytes(defaultValue, size - 1));
    return ProfileText(std::move(bytes)).GetString(section, key, defaultValue, size);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path)
{
    std::string bytes;
    if (!ReadProfile(path, bytes))
        return defaultValue;
    return ProfileText(std::move(bytes)).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path)
{
    std::string bytes;
    if (!Writable(section, key, value) || (Exists(path) && !ReadProfile(path, bytes)))
        return false;
    return sys::WriteFileAtomically(path,
                                    ProfileText(std::move(bytes)).WithValue(section, key, value));
}

bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries, const std::string& path)
{
    return WritePrivateProfileStrings(AsSettings(entries), path);
}

namespace {

// The entries written over `text`, the file's bytes.
bool WriteEdited(const ProfileText& text, std::span<const ProfileSetting> entries,
                 const std::string& path)
{
    std::string owned;
    // The ordered edit takes only entries that are all writable.
    if (std::optional<std::vector<std::string_view>> pieces = text.OrderedPieces(entries, owned))
        return sys::WriteFileAtomically(path, *pieces);
    auto writable = [](const ProfileSetting& entry) {
        return Writable(entry.section, entry.key, entry.value);
    };
    if (std::all_of(entries.begin(), entries.end(), writable)) // ordered above gave nothing
        return sys::WriteFileAtomically(path, text.LineEditedPieces(entries, owned));
    std::vector<ProfileSetting> some;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(some), writable);
    // The writable ones are written; the refused ones make the write fail.
    if (!some.empty())
        (void)sys::WriteFileAtomically(path, text.EditedPieces(some, owned));
    return false;
}

// Room for the file a batch write reads, kept from one write to the next of
// the thread: a file written after every command would otherwise be read
// into fresh memory each time, a page fault per page whenever the allocator
// has given that memory back in between. A large file's room is not kept.
std::string& ReadRoom()
{
    thread_local std::string room;
    return room;
}

void KeepReadRoom(std::string bytes)
{
    constexpr std::size_t kLargest = std::size_t{4} << 20;
    if (bytes.capacity() <= kLargest)
        ReadRoom() = std::move(bytes);
}

} // namespace

bool WritePrivateProfileStrings(std::span<const ProfileSetting> entries, const std::string& path)
{
    if (entries.empty())
        return true;
    std::string bytes = std::move(ReadRoom());
    bytes.clear();
    if (Exists(path) && !ReadProfile(path, bytes))
        return false;
    ProfileText text(std::move(bytes));
    const bool written = WriteEdited(text, entries, path);
    KeepReadRoom(std::move(text).TakeBytes());
    return written;
}

// Straight into the string returned, which a load keeps: through a buffer,
// the copy from it cost more than a third of the read. The file is opened
// without waiting (a FIFO would wait for a writer) or becoming a terminal,
// and read only when it is a regular file. It is read to its end, not to
// the size it had when opened: bytes a writer appends meanwhile would be
// lost, and the next save would write the shorter file back. The byte of
// room past that size lets the read that finds the end, the one read more
// in the usual case, go into the string without growing it.
ProfileBytes ReadPrivateProfileBytes(const std::string& path)
{
    const sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // One byte more than the size: the read that finds the end needs no
    // more room.
    const auto known = static_cast<std::size_t>(st.st_size);
    std::size_t room = known + 1;
    std::shared_ptr<char[]> bytes = std::make_shared_for_overwrite<char[]>(room);
    std::size_t have = 0;
    for (;;) {
        if (have == room) { // longer than it was
            std::shared_ptr<char[]> more = std::make_shared_for_overwrite<char[]>(2 * room);
            std::memcpy(more.get(), bytes.get(), have);
            bytes = std::move(more);
            room *= 2;
        }
        const std::size_t asked = room - have;
        const ssize_t n = ::pread(fd.Get(), bytes.get() + have, asked, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
        // A read of a file with a size that stops short once it has given
        // that size is at the end: no read more to learn so (a system call
        // is much of a small load). Files of no size (as in /proc) and
        // reads short of the size go on to a read of nothing.
        if (known > 0 && have >= known && static_cast<std::size_t>(n) < asked)
            break;
    }
    return {std::move(bytes), have};
}

} // namespace profile
