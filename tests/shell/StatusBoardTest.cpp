#include "client/shell/StatusBoard.h"

#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using cp936::operator""_gbk;

TEST(StatusBoard, StartsOfflineWithOnlyTheLoginItemsEnabled)
{
    StatusBoard board;
    EXPECT_EQ(board.Text(IStatusSink::kNetworkState), "网络未连接"_gbk);
    EXPECT_EQ(board.Text(IStatusSink::kConnectionName), "");
    EXPECT_EQ(board.Text(IStatusSink::kIpAddress), "未连接因特网"_gbk);
    EXPECT_EQ(board.Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端"_gbk);
    EXPECT_TRUE(board.Enabled(StatusItem::ConnectButton));
    EXPECT_TRUE(board.Enabled(StatusItem::LoginMenu));
    EXPECT_FALSE(board.Enabled(StatusItem::DisconnectButton));
    EXPECT_FALSE(board.Enabled(StatusItem::LogoutMenu));
    EXPECT_FALSE(board.Enabled(StatusItem::StatisticsMenu));
    EXPECT_FALSE(board.ConnectedByClient());
}

struct SinkCall
{
    const char* name;
    void (*write)(IStatusSink&);
    StatusItem item;
    bool enabled;
};

class StatusBoardMapping : public testing::TestWithParam<SinkCall>
{
};

// The dial library and the login machinery address items as toolbar
// commands and menu positions; the board names them.
TEST_P(StatusBoardMapping, NamesTheItemTheSinkCallAddresses)
{
    const SinkCall& c = GetParam();
    StatusBoard board;
    board.Enable(c.item, !c.enabled);
    std::vector<std::pair<StatusItem, bool>> seen;
    board.Follow({}, [&](StatusItem item, bool enabled) { seen.emplace_back(item, enabled); });
    c.write(board);
    EXPECT_EQ(board.Enabled(c.item), c.enabled);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, c.item);
    EXPECT_EQ(seen[0].second, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StatusBoardMapping,
    testing::Values(
        SinkCall{"ConnectOn",
                 [](IStatusSink& s) { s.SetCtrlEnable(IStatusSink::kConnectButton, 1); },
                 StatusItem::ConnectButton, true},
        SinkCall{"DisconnectOn",
                 [](IStatusSink& s) { s.SetCtrlEnable(IStatusSink::kDisconnectButton, 7); },
                 StatusItem::DisconnectButton, true},
        SinkCall{"ConnectOff",
                 [](IStatusSink& s) { s.SetCtrlEnable(IStatusSink::kConnectButton, 0); },
                 StatusItem::ConnectButton, false},
        SinkCall{"LoginMenuOff", [](IStatusSink& s) { s.SetMenuDisable(0, 0); },
                 StatusItem::LoginMenu, false},
        SinkCall{"LogoutMenuOn", [](IStatusSink& s) { s.SetMenuEnable(0, 2); },
                 StatusItem::LogoutMenu, true},
        SinkCall{"StatisticsMenuOn", [](IStatusSink& s) { s.SetMenuEnable(1, 2); },
                 StatusItem::StatisticsMenu, true},
        SinkCall{"StatisticsMenuOff", [](IStatusSink& s) { s.SetMenuDisable(1, 2); },
                 StatusItem::StatisticsMenu, false}),
    [](const testing::TestParamInfo<SinkCall>& call) { return std::string(call.param.name); });

TEST(StatusBoard, CallsThatNameNoItemChangeNothing)
{
    StatusBoard board;
    int changes = 0;
    board.Follow({}, [&](StatusItem, bool) { ++changes; });
    board.SetCtrlEnable(32783, 0); // the settings button
    board.SetMenuDisable(0, 1);    // a separator
    board.SetMenuDisable(2, 0);
    board.SetMenuEnable(0, 4);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(board.Enabled(StatusItem::ConnectButton));
    EXPECT_TRUE(board.Enabled(StatusItem::LoginMenu));
}

TEST(StatusBoard, TextsAreKeptAndFollowedInOrderAndNullIsEmpty)
{
    StatusBoard board;
    std::vector<std::pair<int, std::string>> seen;
    board.Follow([&](int id, const std::string& text) { seen.emplace_back(id, text); }, {});
    board.SetText(IStatusSink::kStatusLine, "a");
    board.SetText(IStatusSink::kIpAddress, nullptr);
    board.SetText(IStatusSink::kStatusLine, "b");
    EXPECT_EQ(board.Text(IStatusSink::kStatusLine), "b");
    EXPECT_EQ(board.Text(IStatusSink::kIpAddress), "");
    const std::vector<std::pair<int, std::string>> expected = {{IStatusSink::kStatusLine, "a"},
                                                               {IStatusSink::kIpAddress, ""},
                                                               {IStatusSink::kStatusLine, "b"}};
    EXPECT_EQ(seen, expected);
}

TEST(StatusBoard, PendingWorkRunsThroughTheDispatcher)
{
    StatusBoard board;
    board.DispatchPendingWork(); // none set: nothing to run
    int runs = 0;
    board.SetDispatcher([&] { ++runs; });
    board.DispatchPendingWork();
    EXPECT_EQ(runs, 1);
}

TEST(StatusBoard, WritersOnSeveralThreadsLeaveAConsistentBoard)
{
    StatusBoard board;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&board, t] {
            for (int i = 0; i < 500; ++i) {
                board.SetText(IStatusSink::kStatusLine, t % 2 == 0 ? "even" : "odd");
                board.SetMenuEnable(1, 2);
                board.SetMenuDisable(1, 2);
                (void)board.Enabled(StatusItem::StatisticsMenu);
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    const std::string last = board.Text(IStatusSink::kStatusLine);
    EXPECT_TRUE(last == "even" || last == "odd");
    EXPECT_FALSE(board.Enabled(StatusItem::StatisticsMenu));
}

} // namespace
