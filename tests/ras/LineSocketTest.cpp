#include "platform/ras/LineSocket.h"

#include "platform/ras/LineProtocol.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ras::line;

struct Pair
{
    sys::UniqueFd reader;
    sys::UniqueFd writer;
};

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
    bool close;
    ReadStatus frame;  // what ReadFrame makes of it (1 s for the rest)
    ReadStatus answer; // what ReadAnswer makes of it
    std::string payload;
};

void Send(int fd, const std::vector<std::string>& pieces, bool close)
{
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(WriteAll(fd, pieces[i]));
    }
    if (close)
        ::shutdown(fd, SHUT_WR);
}

TEST(LineSocket, FramesReadWholeFromAnyPieces)
{
    const std::string big(300 * 1024, 'b'); // beyond the first read and the socket's buffer
    const std::string small = Frame("hello");
    const std::string large = Frame(big);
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
    for (const bool answer : {false, true}) {
        for (const Sent& c : cases) {
            Pair p = Connected();
            std::thread peer([&] { Send(p.writer.Get(), c.pieces, c.close); });
            std::string payload = "left over";
            std::string room = "left over";
            std::string_view answered;
            const std::size_t limit = c.payload.size() > 1000 ? c.payload.size() : 1000;
            const ReadStatus got = answer ? ReadAnswer(p.reader.Get(), limit, room, answered)
                                          : ReadFrame(p.reader.Get(), limit, payload, 1000);
            peer.join();
            const ReadStatus want = answer ? c.answer : c.frame;
            EXPECT_EQ(got, want) << c.what << (answer ? " (answer)" : " (frame)");
            if (want == ReadStatus::Ok) {
                EXPECT_EQ(answer ? std::string(answered) : payload, c.payload) << c.what;
            }
        }
    }
}

TEST(LineSocket, ARequestMustCompleteInTimeAndAnAnswerStandAlone)
{
    // The rest of a begun frame arrives too late.
    Pair slow = Connected();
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
    ASSERT_TRUE(WriteAll(twice.writer.Get(), Frame("one") + Frame("two")));
    std::string room;
    std::string_view answered;
    EXPECT_EQ(ReadAnswer(twice.reader.Get(), 100, room, answered), ReadStatus::Failed);
    // ReadFrame takes them one at a time.
    Pair both = Connected();
    ASSERT_TRUE(WriteAll(both.writer.Get(), Frame("one") + Frame("two")));
    ASSERT_EQ(ReadFrame(both.reader.Get(), 100, payload, 1000), ReadStatus::Ok);
    EXPECT_EQ(payload, "one");
    ASSERT_EQ(ReadFrame(both.reader.Get(), 100, payload, 1000), ReadStatus::Ok);
    EXPECT_EQ(payload, "two");
}

// One room for answers of every size in turn: each answer is its own bytes,
// whatever an earlier, longer one left in the room.
TEST(LineSocket, AnswersOneAfterAnotherIntoOneRoom)
{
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
        EXPECT_GE(room.size(), payload.size() + 4);
    }
}

} // namespace
