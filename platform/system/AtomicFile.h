#pragma once

#include "platform/system/UniqueFd.h"

#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

// A new content for the file at `path`, written through Fd() and put in
// place whole by Commit(); dropped without a trace when not committed.
//
// The bytes go to an unnamed file in the target's folder (O_TMPFILE) that
// is linked in only when complete, so a crash while writing leaves nothing.
// Where the file system has no unnamed files, a named temporary file of our
// own pattern is used instead. Either way the writer holds a lock on its
// file; opening a writer first sweeps the folder of such names whose
// writer is gone (killed between naming and renaming), so debris never
// grows beyond what the last crash left. A folder this user may not list is
// not swept.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when no temporary file could be made (missing folder, no right).
    bool IsOpen() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }

    // Flushes, gives the file `mode`, syncs it and renames it over the
    // target: a crash leaves either the old or the new file. False, with the
    // old file untouched, when any step fails or the folder the writer
    // opened is no longer the one at the path (moved away meanwhile).
    bool Commit(mode_t mode);

    // The status of the file the writer replaces (following a link); false
    // when there is none yet.
    bool TargetStatus(struct stat& status) const;

private:
    bool OpenUnnamed();
    bool OpenNamed();
    bool NameUnnamed();
    bool FolderStillAtPath() const;
    void Discard();

    std::string m_name;      // the target's name in its folder
    std::string m_folder;    // the target's folder as the path gives it
    bool m_listable = false; // false: m_dir is open for its path only
    UniqueFd m_dir;          // the target's folder, open for every step
    struct stat m_dirStatus
    {
    };
    std::string m_temp; // the temporary name in the folder, once the file has one
    UniqueFd m_fd;
    bool m_unnamed = false;
};

// Replaces the file at `path` with `bytes` as a whole through an
// AtomicFileWriter; the new file keeps the old file's permissions (a new
// file gets 0666 less the umask). False, with the old file untouched, on
// any failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same with the file's bytes given as pieces, written in order.
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces);

// The bytes of the file open for reading at `fd` from `offset` to its end.
struct FileRest
{
    UniqueFd fd; // none: no rest
    off_t offset = 0;
};
// The same with the bytes of `rest` after the pieces, copied from file to
// file by the kernel where the file systems allow. The rest's file is
// closed once copied, before the new file takes the name: an old file
// still open when it loses its name is freed only at its last close, which
// on a journaling file system costs another update.
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         FileRest rest);

// Appends `bytes` whole to the file open at `fd` and syncs it; on any
// failure the file is cut back to its old length and false returned. The
// write hook below applies here too.
bool AppendDurably(int fd, std::string_view bytes);

// Removes the temporary files of dead writers from `folder` (only names of
// our own pattern, owned by this user, not locked by a live writer).
// Returns how many were removed.
int SweepStaleTemporaryFiles(const std::string& folder);

// True for a name of our own temporary pattern.
bool IsTemporaryFileName(std::string_view name);

// Reads a whole regular file; false when it cannot be opened or read, or
// is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Reads the regular file open at `fd` from where it stands to its end,
// `size` being what its length is expected to be; false on a read error.
bool ReadToEnd(int fd, size_t size, std::string& bytes);
// Appends the bytes of the regular file open at `fd` from `offset` to its
// end to `bytes`, leaving the file's position alone; false on a read error.
bool AppendToEnd(int fd, off_t offset, std::string& bytes);

// Test hook: the next WriteFileAtomically or AppendDurably writes only `bytes` bytes and then
// fails as a full disk would. Negative clears the hook.
void FailNextWriteAfterForTesting(long bytes);

// Test hook: writers use named temporary files only, as on a file system
// without unnamed ones.
void UseNamedTemporaryFilesForTesting(bool on);

// Test hook: unnamed files are linked in through /proc, as where linking
// by descriptor is refused.
void LinkThroughProcForTesting(bool on);

} // namespace sys
