/*
 * Runs the framed reads of the line socket over a connected pair of local sockets, with the test
 * as the peer that decides how the bytes arrive. ReadFrame, ReadAnswer and FrameReader face the
 * same table of whole, cut, empty and oversized frames. The other tests cover where they differ:
 * time limits, two frames at once, bytes a reader holds back, and one room used for many answers.
 * Where a frame may exceed the socket's buffer, a second thread writes, since the write could not
 * finish before the test begins to read.
 */
#include "platform/ras/LineSocket.h"

#include "platform/ras/LineProtocol.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ras::line;

struct Pair
{
    sys::UniqueFd reader;
    sys::UniqueFd writer;
};

// A stream pair keeps no borders between writes, so finding the frames is left to the length
// header. The check is an EXPECT because gtest's ASSERT cannot be used in a function that returns
// a value.
Pair Connected()
{
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {sys::UniqueFd(fds[0]), sys::UniqueFd(fds[1])};
}

// The bytes a peer sends, in pieces with pauses between them, then an end
// of the connection or not.
struct Sent
{
    const char* what;
    std::vector<std::string> pieces;
    // Whether the peer ends its side after the last piece; if not, the connection stays open and
    // the reader must stop by the header's length alone.
    bool close;
    ReadStatus frame;  // what ReadFrame makes of it (1 s for the rest)
    ReadStatus answer; // what ReadAnswer makes of it
    std::string payload;
};

void Send(int fd, const std::vector<std::string>& pieces, bool close)
{
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The pause gives the reader time to take one piece before the next is written; without it
        // several could arrive as one. The first piece goes out at once.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(WriteAll(fd, pieces[i]));
    }
    // Ends just the writing direction, which the reader sees as the end of the stream, while the
    // descriptor stays with its owner.
    if (close)
        ::shutdown(fd, SHUT_WR);
}

TEST(LineSocket, FramesReadWholeFromAnyPieces)
{
    const std::string big(300 * 1024, 'b'); // beyond the first read and the socket's buffer
    const std::string small = Frame("hello");
    const std::string large = Frame(big);
    // Frame("hello") is 9 bytes, 4 of header and 5 of payload, so 3 bytes end inside the header
    // and 7 end after "he" and "l". An end before any byte is Closed; an end later, or a header
    // that says 0, is Failed.
    const std::vector<Sent> cases = {
        {"one piece", {small}, false, ReadStatus::Ok, ReadStatus::Ok, "hello"},
        {"a header cut in two",
         {small.substr(0, 2), small.substr(2)},
         false,
         ReadStatus::Ok,
         ReadStatus::Ok,
         "hello"},
        {"byte by byte",
         {small.substr(0, 1), small.substr(1, 1), small.substr(2, 3), small.substr(5, 1),
          small.substr(6)},
         false,
         ReadStatus::Ok,
         ReadStatus::Ok,
         "hello"},
        {"a large frame", {large}, false, ReadStatus::Ok, ReadStatus::Ok, big},
        {"a large frame in pieces",
         {large.substr(0, 3), large.substr(3, 5000), large.substr(5003)},
         false,
         ReadStatus::Ok,
         ReadStatus::Ok,
         big},
        {"nothing, closed", {}, true, ReadStatus::Closed, ReadStatus::Closed, ""},
        {"closed in the header",
         {small.substr(0, 3)},
         true,
         ReadStatus::Failed,
         ReadStatus::Failed,
         ""},
        {"closed in the payload",
         {small.substr(0, 7)},
         true,
         ReadStatus::Failed,
         ReadStatus::Failed,
         ""},
        {"an empty frame",
         {std::string(4, '\0')},
         false,
         ReadStatus::Failed,
         ReadStatus::Failed,
         ""},
        {"too big",
         {Frame(std::string(2000, 'x'))},
         false,
         ReadStatus::TooBig,
         ReadStatus::TooBig,
         ""},
    };
    enum class Way
    {
        Frame,
        Answer,
        Reader, // a FrameReader's next frame, as ReadFrame
    };
    for (const Way way : {Way::Frame, Way::Answer, Way::Reader}) {
        // Indexed by the value of Way, so the names must stay in the order of the enumerators.
        const char* const named[] = {" (frame)", " (answer)", " (reader)"};
        const char* const how = named[static_cast<int>(way)];
        for (const Sent& c : cases) {
            Pair p = Connected();
            std::thread peer([&] { Send(p.writer.Get(), c.pieces, c.close); });
            // Old text in the buffers shows whether a read replaces it or adds to it.
            std::string payload = "left over";
            std::string room = "left over";
            std::string_view answered;
            FrameReader reader;
            int begun = 0;
            // The limit is 1000 unless the expected payload is longer. The "too big" case expects
            // no payload, so its 2000 bytes meet a limit of 1000.
            const std::size_t limit = c.payload.size() > 1000 ? c.payload.size() : 1000;
            ReadStatus got = ReadStatus::Failed;
            if (way == Way::Answer)
                got = ReadAnswer(p.reader.Get(), limit, room, answered);
            else if (way == Way::Frame)
                got = ReadFrame(p.reader.Get(), limit, payload, 1000);
            else
                got = reader.Next(p.reader.Get(), limit, payload, 1000, [&] { return ++begun; });
            // The thread uses the pair and the case by reference and must end before they go.
            peer.join();
            const ReadStatus want = way == Way::Answer ? c.answer : c.frame;
            EXPECT_EQ(got, want) << c.what << how;
            if (want == ReadStatus::Ok) {
                EXPECT_EQ(way == Way::Answer ? std::string(answered) : payload, c.payload)
                    << c.what << how;
            }
            // The callback runs once when a frame begins, however many pieces follow and even if
            // the frame then fails; with no bytes at all it does not run. Its count is not 0,
            // which lets the reader go on.
            if (way == Way::Reader) {
                EXPECT_EQ(begun, c.pieces.empty() ? 0 : 1) << c.what;
            }
        }
    }
}

TEST(LineSocket, ARequestMustCompleteInTimeAndAnAnswerStandAlone)
{
    // The rest of a begun frame arrives too late.
    Pair slow = Connected();
    // The frame is 8 bytes. The first 5 are the header and the "l", and the rest follows after 300
    // ms, well past the 50 ms allowed.
    const std::string frame = Frame("late");
    std::thread peer([&] {
        ASSERT_TRUE(WriteAll(slow.writer.Get(), frame.substr(0, 5)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteAll(slow.writer.Get(), frame.substr(5));
    });
    std::string payload;
    EXPECT_EQ(ReadFrame(slow.reader.Get(), 100, payload, 50), ReadStatus::TimedOut);
    peer.join();

    // Two frames where one answer is due: the connection is not to be trusted.
    Pair twice = Connected();
    // Both frames, 14 bytes together, are in the socket before the read starts, so the answer's
    // reader can notice the second one.
    ASSERT_TRUE(WriteAll(twice.writer.Get(), Frame("one") + Frame("two")));
    std::string room;
    std::string_view answered;
    EXPECT_EQ(ReadAnswer(twice.reader.Get(), 100, room, answered), ReadStatus::Failed);
    // ReadFrame takes them one at a time.
    Pair both = Connected();
    ASSERT_TRUE(WriteAll(both.writer.Get(), Frame("one") + Frame("two")));
    // Nothing but the descriptor links this call to the next, so bytes read beyond "one" would be
    // lost; the second frame has to stay in the socket.
    ASSERT_EQ(ReadFrame(both.reader.Get(), 100, payload, 1000), ReadStatus::Ok);
    EXPECT_EQ(payload, "one");
    ASSERT_EQ(ReadFrame(both.reader.Get(), 100, payload, 1000), ReadStatus::Ok);
    EXPECT_EQ(payload, "two");
}

// Frames that come together, or cut anywhere across their borders, are
// taken one at a time by one reader, whatever it read with the one before.
TEST(LineSocket, AReaderTakesFramesOneAtATimeHoweverTheyCome)
{
    const std::vector<std::string> payloads = {"one", std::string(5000, 't'), "three",
                                               std::string(70 * 1024, 'f'), "five"};
    std::string bytes;
    for (const std::string& payload : payloads)
        bytes += Frame(payload);
    // Sizes below, at and above the 4 bytes of a header; 7 is also the whole first frame, so the
    // first piece ends on its border. The full size sends all five frames in one write.
    const std::vector<std::size_t> pieceSizes = {bytes.size(), 1, 3, 4, 7, 4096, 4100};
    for (const std::size_t pieceSize : pieceSizes) {
        Pair p = Connected();
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
            pieces.push_back(bytes.substr(at, pieceSize));
        std::thread peer([&] {
            for (const std::string& piece : pieces)
                ASSERT_TRUE(WriteAll(p.writer.Get(), piece));
            ::shutdown(p.writer.Get(), SHUT_WR);
        });
        // One reader serves the whole connection, as it may already hold the start of later
        // frames; a new one for each frame would lose those bytes.
        FrameReader reader;
        std::string payload;
        for (const std::string& want : payloads) {
            ASSERT_EQ(reader.Next(p.reader.Get(), 1 << 20, payload, 5000, [] { return true; }),
                      ReadStatus::Ok)
                << pieceSize;
            EXPECT_EQ(payload, want) << pieceSize;
        }
        EXPECT_FALSE(reader.Holds()) << pieceSize;
        // The peer ended on a frame border with nothing held, which is a plain end and not a
        // failure.
        EXPECT_EQ(reader.Next(p.reader.Get(), 1 << 20, payload, 5000, [] { return true; }),
                  ReadStatus::Closed)
            << pieceSize;
        peer.join();
    }
}

// The wait for a frame ends with the socket's receive time-out, as an end
// (Closed); a begun frame that its caller refuses is Closed too.
TEST(LineSocket, AReaderWaitsAsTheSocketDoes)
{
    Pair quiet = Connected();
    // The fields are seconds and microseconds, so this is 50 ms. The check below asks for 40 to
    // leave room for timer slack.
    timeval limit{0, 50 * 1000};
    ASSERT_EQ(::setsockopt(quiet.reader.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
    FrameReader reader;
    std::string payload;
    bool begun = false;
    const auto start = std::chrono::steady_clock::now();
    // The peer is still connected and silent, so Closed can come from the time-out alone. The 1000
    // ms for the rest of a frame do not apply, as none has begun.
    EXPECT_EQ(reader.Next(quiet.reader.Get(), 100, payload, 1000, [&] { return begun = true; }),
              ReadStatus::Closed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_FALSE(begun);

    ASSERT_TRUE(WriteAll(quiet.writer.Get(), Frame("refused") + Frame("then")));
    EXPECT_EQ(reader.Next(quiet.reader.Get(), 100, payload, 1000, [] { return false; }),
              ReadStatus::Closed);
    // A refusal does not throw away what was read: the reader still holds bytes, so the socket
    // alone does not show what is waiting.
    EXPECT_TRUE(reader.Holds());
}

// One room for answers of every size in turn: each answer is its own bytes,
// whatever an earlier, longer one left in the room.
TEST(LineSocket, AnswersOneAfterAnotherIntoOneRoom)
{
    // With the header, 4092 and 4093 bytes make frames of 4096 and 4097, one on each side of that
    // size. Short answers follow long ones, so old bytes are there to be mistaken for new.
    const std::vector<std::string> answers = {"short",
                                              std::string(100 * 1024, 'L'),
                                              "tiny",
                                              std::string(4092, 'e'),
                                              std::string(4093, 'f'),
                                              std::string(300 * 1024, 'H'),
                                              "x",
                                              std::string(5000, 'm')};
    std::string room;
    for (const std::string& payload : answers) {
        Pair p = Connected();
        std::thread peer([&] { Send(p.writer.Get(), {Frame(payload)}, false); });
        std::string_view got;
        EXPECT_EQ(ReadAnswer(p.reader.Get(), 1 << 20, room, got), ReadStatus::Ok) << payload.size();
        peer.join();
        EXPECT_EQ(got, payload) << payload.size();
        // The room holds header and payload and may stay larger than the answer, so the answer's
        // length has to be taken from the view and not from the room.
        EXPECT_GE(room.size(), payload.size() + 4);
    }
}

} // namespace
