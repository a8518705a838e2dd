/*
 * Runs one shared CConfigXml from several threads at once, then judges the outcome by the lists
 * the readers saw, by the raw file bytes parsed with pugixml, and by a second CConfigXml created
 * afterwards. Each thread saves user names that no other thread uses, so a lost write shows up as
 * a missing name. Settings with a single value are overwritten by every thread, and the parsed
 * file is checked only for how often their elements occur.
 */
#include "tests/storage/ConfigXmlFixture.h"

#include <atomic>
#include <pugixml.hpp>
#include <set>
#include <thread>
#include <vector>

namespace {

const std::string kEntry = "pppoe_quimbel_default_entry";
constexpr int kThreads = 4;
constexpr int kRounds = 12;

std::string UserName(int thread, int round)
{
    return "user" + std::to_string(thread) + "-" + std::to_string(round);
}

} // namespace

using ConfigXmlThreadTest = ConfigXmlFixture;

// The login page and the drop watcher use the store at the same time; every
// write must survive and the file must stay well-formed.
TEST_F(ConfigXmlThreadTest, ConcurrentOperationsKeepEveryWrite)
{
    CConfigXml config;
    std::atomic<int> readersSawBadState{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the other
        // captures are references that stay valid until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::string name = UserName(t, round);
                config.SaveUser(kEntry, std::to_string(t) + std::string(15, 'a'), name);
                config.SaveLastUser("", name);
                config.SetReconnect(round % 2 == 0);
                config.SetRedial(std::to_string(5 + t), round);
                if (t == 0)
                    config.SetShutdownPlan("2024-3-5 22:30:00", "x", true);
                if (t == 1)
                    config.ClearShutdownPlan();
                config.GetAlwaysConnect();
                config.IsReconnectOn();
                std::vector<std::string> names;
                std::vector<std::string> passwords;
                config.ListUsers(kEntry, names, passwords);
                // This thread has just saved a user and nothing here removes one, so an empty list
                // counts as a bad state too.
                if (names.size() != passwords.size() || names.empty())
                    ++readersSawBadState;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(readersSawBadState.load(), 0);

    std::string bytes = FileBytes();
    pugi::xml_document parsed;
    pugi::xml_parse_result result = parsed.load_buffer(bytes.data(), bytes.size());
    ASSERT_TRUE(result) << result.description() << "\n" << bytes;
    pugi::xml_node root = parsed.child("CONFIG");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root.next_sibling()) << "one root element";

    std::set<std::string> stored;
    int users = 0;
    for (pugi::xml_node user : root.child(kEntry.c_str()).children("User")) {
        stored.insert(user.attribute("NAME").value());
        ++users;
    }
    // The set alone would hide a name stored twice, so the elements are counted separately: 4
    // threads times 12 rounds gives 48.
    EXPECT_EQ(users, kThreads * kRounds) << "a user name occurs once";
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(stored.count(UserName(t, round)), 1u) << UserName(t, round);

    EXPECT_EQ(std::distance(root.children("LastUser").begin(), root.children("LastUser").end()), 1);
    EXPECT_LE(std::distance(root.children("SystemSet").begin(), root.children("SystemSet").end()),
              1);
    for (const char* element : {"Reconnect", "RedialTimegrap", "RedialTrytimes", "MsgPop"})
        EXPECT_EQ(std::distance(root.children(element).begin(), root.children(element).end()), 1)
            << element;

    // The file on disk is the document in memory.
    CConfigXml restarted;
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    restarted.ListUsers(kEntry, names, passwords);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kRounds));
    // Every thread's last SetReconnect is for round 11 and passes false, so the final value does
    // not depend on scheduling.
    EXPECT_EQ(restarted.IsReconnectOn(), config.IsReconnectOn());
}
