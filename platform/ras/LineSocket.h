#pragma once

#include "platform/system/UniqueFd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ras::line {

// A stream socket connected to `path`; invalid when nobody listens there.
sys::UniqueFd ConnectUnix(const std::string& path);

// A listening socket at `path` (a stale socket file is replaced, so only
// call this while holding the service lock).
sys::UniqueFd ListenUnix(const std::string& path);

enum class ReadStatus
{
    Ok,
    Closed,   // orderly end before a frame began
    TooBig,   // the length prefix exceeds the limit
    TimedOut, // a frame began but did not complete in time
    Failed,   // read error or end in the middle of a frame
};

// Reads one frame's payload. Waits without limit for its first byte; once a
// frame has begun, all of the rest must come within `restTimeoutMs` of it
// (negative: no limit). An empty frame is Failed.
ReadStatus ReadFrame(int fd, std::size_t maxBytes, std::string& payload, int restTimeoutMs = -1);

// ReadFrame for the frames of one connection, one after another, each read
// in as few calls as the kernel allows: bytes of a next frame that come
// with one are kept for it.
class FrameReader
{
public:
    // As ReadFrame. The wait for a frame to begin ends as a blocking read of
    // `fd` does (its receive time-out: Closed); `begun` is called once the
    // frame has begun, and false from it ends the read as Closed.
    template <typename Begun>
    ReadStatus Next(int fd, std::size_t maxBytes, std::string& payload, int restTimeoutMs,
                    Begun&& begun)
    {
        payload.clear();
        if (m_end == m_at) {
            const ReadStatus first = WaitForFrame(fd);
            if (first != ReadStatus::Ok)
                return first;
        }
        if (!begun())
            return ReadStatus::Closed;
        return Rest(fd, maxBytes, payload, restTimeoutMs);
    }
    // True when bytes beyond the last frame are held.
    bool Holds() const { return m_end > m_at; }

private:
    ReadStatus WaitForFrame(int fd);
    ReadStatus Rest(int fd, std::size_t maxBytes, std::string& payload, int restTimeoutMs);

    std::string m_buffer;
    std::size_t m_at = 0;  // the next frame's first byte
    std::size_t m_end = 0; // after the last byte read
};

// ReadFrame for a connection on which nothing but the one frame can come
// (the answer to the one request in flight): read in as few calls as the
// kernel allows, without limit, straight into `room`. Bytes after the frame
// are Failed. `room` is kept from one answer to the next: it only grows,
// so an answer never clears or moves what an earlier one made room for.
// Ok: `payload` is the frame's payload within `room`.
ReadStatus ReadAnswer(int fd, std::size_t maxBytes, std::string& room, std::string_view& payload);

// Writes all bytes (never raises SIGPIPE); false when the peer is gone.
bool WriteAll(int fd, std::string_view bytes);

// Frames and writes one payload.
bool SendFrame(int fd, std::string_view payload);

// True when the peer of a Unix socket runs as this process's user.
bool PeerIsThisUser(int fd);

// True when the peer of a Unix socket runs as root or has `group` among its
// groups: its own (the kernel's view at connect time) or, failing that, its
// account's in the group database.
bool PeerIsRootOrInGroup(int fd, gid_t group);

} // namespace ras::line
