#include "AtomicFile.h"

#include "platform/system/UniqueFd.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

std::atomic<long> g_failAfter{-1};
std::atomic<bool> g_namedOnly{false};

// Temporary names: "." + target name + kTempMark + kTempSuffixLength
// random letters and digits, beside the target.
constexpr std::string_view kTempMark = ".saving.";
constexpr std::size_t kTempSuffixLength = 6;
constexpr int kNameTries = 16;

// Writes `piece`, or only `budget` bytes of it and then fails as a full
// disk would when the test hook set a budget (negative: none).
bool WriteCounted(int fd, std::string_view piece, long& budget)
{
    if (budget >= 0 && static_cast<size_t>(budget) < piece.size()) {
        WriteAll(fd, piece.substr(0, static_cast<size_t>(budget)));
        errno = ENOSPC;
        return false;
    }
    if (!WriteAll(fd, piece))
        return false;
    if (budget >= 0)
        budget -= static_cast<long>(piece.size());
    return true;
}

// Writes `piece` at file offset `at`. The kernel copies a write's bytes into
// the file's pages with the CPU's string copy, which runs at well under
// half its speed when the page offset it stores to lies just past the one
// it loads from (each store then seems to alias the next load, 4 KiB
// apart). A large piece in that position goes through a buffer half a page
// away instead; the extra copy costs far less than the slow one.
bool WriteAllAt(int fd, std::string_view piece, std::uint64_t at)
{
    constexpr std::size_t kPage = 4096, kAliasing = 64, kLarge = 256 * 1024;
    const std::uint64_t distance = (at - reinterpret_cast<std::uintptr_t>(piece.data())) % kPage;
    if (piece.size() < kLarge || distance == 0 || distance >= kAliasing)
        return WriteAll(fd, piece);
    constexpr std::size_t kChunk = 65536;
    alignas(kPage) char buffer[kChunk + kPage];
    char* const start = buffer + (at + kPage / 2) % kPage;
    while (!piece.empty()) {
        const std::size_t n = std::min(kChunk, piece.size());
        std::memcpy(start, piece.data(), n);
        if (!WriteAll(fd, std::string_view(start, n)))
            return false;
        piece.remove_prefix(n);
    }
    return true;
}

bool WritePieces(int fd, std::span<const std::string_view> pieces, long& budget)
{
    std::uint64_t at = 0;
    for (std::string_view piece : pieces) {
        if (budget < 0 ? !WriteAllAt(fd, piece, at) : !WriteCounted(fd, piece, budget))
            return false;
        at += piece.size();
    }
    return true;
}

bool WriteWithTestHook(int fd, std::span<const std::string_view> pieces)
{
    long budget = g_failAfter.exchange(-1);
    return WritePieces(fd, pieces, budget);
}

// Hands the bytes of the regular file open at `fd` from `offset` to its end
// to `take`, one small buffer at a time; false on a read error or when
// `take` answers false. Leaves the file's position alone.
template <class Take> bool ReadChunks(int fd, off_t offset, Take&& take)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        offset += n;
        if (!take(std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

// Copies the bytes of `from` from `offset` to its end to `to`: inside the
// kernel where the file systems allow it (no trip through this process),
// else through a buffer, which the test hook's budget also limits.
bool CopyToEnd(int from, off_t offset, int to, long& budget)
{
    constexpr size_t kStep = size_t{1} << 30;
    while (budget < 0) {
        const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, kStep, 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        // Whatever stopped the kernel's copy short of the end (a refusal,
        // a file system that cannot), the buffer goes on from where it
        // stopped.
        struct stat info
        {
        };
        if (n == 0 && ::fstat(from, &info) == 0 && offset >= info.st_size)
            return true;
        break;
    }
    return ReadChunks(from, offset,
                      [&](std::string_view chunk) { return WriteCounted(to, chunk, budget); });
}

// The mode a plain open() would give a new file: 0666 less the umask. The
// umask is read from /proc, since setting it to learn it races other threads.
mode_t NewFileMode()
{
    std::string status;
    mode_t umask = 022;
    if (ReadWholeFile("/proc/self/status", status)) {
        size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            umask = static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
    }
    return 0666 & ~umask;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

UniqueFd OpenFolder(const std::string& folder)
{
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder the user may write and search but not list still takes a save:
// a path-only descriptor serves every step but the sweep and the sync.
UniqueFd OpenFolderToWrite(const std::string& folder, bool& listable)
{
    UniqueFd dir = OpenFolder(folder);
    listable = dir.Valid();
    if (!listable && errno == EACCES)
        dir = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return dir;
}

std::string TemporaryName(const std::string& name)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    std::string temp = "." + name + std::string(kTempMark);
    for (std::size_t i = 0; i < kTempSuffixLength; ++i)
        temp += kChars[pick(random)];
    return temp;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `name` in `dir` is the file open as `fd`.
bool NameIsFile(int dir, const char* name, int fd)
{
    struct stat byName
    {
    };
    struct stat byFd
    {
    };
    return ::fstatat(dir, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameFile(byName, byFd);
}

// The names of our temporary pattern in the folder open at `dir`, read
// straight from the kernel: a writer's sweep costs two calls more than the
// write itself when there is nothing to remove.
std::vector<std::string> TemporaryNamesIn(int dir)
{
    std::vector<std::string> names;
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(dir, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return names;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if (IsTemporaryFileName(entry->d_name))
                names.emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
}

int SweepFolder(int dir)
{
    int removed = 0;
    for (const std::string& name : TemporaryNamesIn(dir)) {
        UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st
        {
        };
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // A live writer holds the lock; a dead one's lock went with it.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (NameIsFile(dir, name.c_str(), fd.Get()) && ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

// Set once a link by descriptor was refused (it needs a capability) and
// the link through /proc worked instead: later writers go there first.
std::atomic<bool> g_linkThroughProc{false};

} // namespace

bool IsTemporaryFileName(std::string_view name)
{
    if (name.size() < 1 + kTempMark.size() + kTempSuffixLength || name.front() != '.')
        return false;
    const std::size_t mark = name.size() - kTempSuffixLength - kTempMark.size();
    if (mark <= 1 || name.substr(mark, kTempMark.size()) != kTempMark)
        return false;
    for (char c : name.substr(name.size() - kTempSuffixLength))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

int SweepStaleTemporaryFiles(const std::string& folder)
{
    UniqueFd dir = OpenFolder(folder);
    return dir.Valid() ? SweepFolder(dir.Get()) : 0;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path)
    : m_name(NameOf(path)), m_folder(FolderOf(path)), m_dir(OpenFolderToWrite(m_folder, m_listable))
{
    if (!m_dir.Valid() || ::fstat(m_dir.Get(), &m_dirStatus) != 0) {
        m_dir.Reset();
        return;
    }
    if (m_listable)
        SweepFolder(m_dir.Get());
    if (!g_namedOnly && OpenUnnamed())
        return;
    OpenNamed();
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

bool AtomicFileWriter::OpenUnnamed()
{
    UniqueFd fd(::openat(m_dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX) != 0)
        return false;
    m_fd = std::move(fd);
    m_unnamed = true;
    return true;
}

// The lock is taken after the name exists: a sweep that got in between has
// removed the name, which the writer notices and tries another.
bool AtomicFileWriter::OpenNamed()
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temp = TemporaryName(m_name);
        UniqueFd fd(::openat(m_dir.Get(), temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::flock(fd.Get(), LOCK_EX) != 0) {
            ::unlinkat(m_dir.Get(), temp.c_str(), 0);
            return false;
        }
        if (!NameIsFile(m_dir.Get(), temp.c_str(), fd.Get()))
            continue;
        m_fd = std::move(fd);
        m_temp = std::move(temp);
        m_unnamed = false;
        return true;
    }
    return false;
}

// Gives the unnamed file a temporary name, from which the rename replaces
// the target in one step (a link cannot replace an existing file). By
// descriptor where this process may (no path to resolve), else through
// /proc.
bool AtomicFileWriter::NameUnnamed()
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd.Get());
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temp = TemporaryName(m_name);
        const bool byFd = !g_linkThroughProc.load(std::memory_order_relaxed);
        if (byFd && ::linkat(m_fd.Get(), "", m_dir.Get(), temp.c_str(), AT_EMPTY_PATH) == 0) {
            m_temp = std::move(temp);
            return true;
        }
        if (byFd && errno == EEXIST)
            continue;
        if (::linkat(AT_FDCWD, procPath.c_str(), m_dir.Get(), temp.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            if (byFd)
                g_linkThroughProc.store(true, std::memory_order_relaxed);
            m_temp = std::move(temp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::TargetStatus(struct stat& status) const
{
    return m_dir.Valid() && ::fstatat(m_dir.Get(), m_name.c_str(), &status, 0) == 0;
}

// A folder moved away while the writer held it would take the new file
// where nobody looks, leaving the file at the path as it was: the save then
// fails instead of being lost.
bool AtomicFileWriter::FolderStillAtPath() const
{
    struct stat atPath
    {
    };
    if (::stat(m_folder.c_str(), &atPath) != 0)
        return false;
    if (SameFile(atPath, m_dirStatus))
        return true;
    errno = ESTALE;
    return false;
}

bool AtomicFileWriter::Commit(mode_t mode)
{
    if (!m_fd.Valid())
        return false;
    bool ok = ::fchmod(m_fd.Get(), mode) == 0 && ::fsync(m_fd.Get()) == 0 &&
              (!m_unnamed || NameUnnamed()) && FolderStillAtPath() &&
              ::renameat(m_dir.Get(), m_temp.c_str(), m_dir.Get(), m_name.c_str()) == 0;
    if (!ok) {
        Discard();
        return false;
    }
    m_temp.clear();
    // The lock goes with the close, after the name is gone.
    ok = m_fd.Close();
    if (m_listable)
        ::fsync(m_dir.Get());
    return ok;
}

void AtomicFileWriter::Discard()
{
    if (!m_temp.empty())
        ::unlinkat(m_dir.Get(), m_temp.c_str(), 0);
    m_temp.clear();
    m_fd.Reset();
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomically(path, std::span<const std::string_view>(&bytes, 1));
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces)
{
    return WriteFileAtomically(path, pieces, FileRest{});
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         FileRest rest)
{
    AtomicFileWriter writer(path);
    if (!writer.IsOpen())
        return false;
    // An existing file keeps its mode; only a new one needs the umask,
    // which costs a read of /proc.
    struct stat old
    {
    };
    const mode_t mode = writer.TargetStatus(old) ? old.st_mode & 07777 : NewFileMode();
    long budget = g_failAfter.exchange(-1);
    const bool written =
        WritePieces(writer.Fd(), pieces, budget) &&
        (!rest.fd.Valid() || CopyToEnd(rest.fd.Get(), rest.offset, writer.Fd(), budget));
    rest.fd.Reset();
    return written && writer.Commit(mode);
}

bool AppendDurably(int fd, std::string_view bytes)
{
    struct stat before
    {
    };
    if (::fstat(fd, &before) != 0)
        return false;
    const std::string_view pieces[] = {bytes};
    if (WriteWithTestHook(fd, pieces) && ::fdatasync(fd) == 0)
        return true;
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ReadToEnd(fd.Get(), static_cast<size_t>(st.st_size), bytes);
}

bool ReadToEnd(int fd, size_t size, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(size);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at >= 0 && AppendToEnd(fd, at, bytes);
}

bool AppendToEnd(int fd, off_t offset, std::string& bytes)
{
    // Through a small buffer: read straight into the string, a month file
    // edited again and again (open, then close of its top entry) took 1.4
    // times as long, though a single read of a file alone did not.
    return ReadChunks(fd, offset, [&](std::string_view chunk) {
        bytes.append(chunk);
        return true;
    });
}

void FailNextWriteAfterForTesting(long bytes)
{
    g_failAfter = bytes;
}

void UseNamedTemporaryFilesForTesting(bool on)
{
    g_namedOnly = on;
}

void LinkThroughProcForTesting(bool on)
{
    g_linkThroughProc = on;
}

} // namespace sys
