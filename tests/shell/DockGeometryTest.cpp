#include "client/shell/DockGeometry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using dock::Direction;
using dock::Edge;
using dock::Rect;

// A 1280 x 800 screen with a 40-pixel panel, edge 2, frame 4.
dock::Metrics Screen()
{
    dock::Metrics m;
    m.screenWidth = 1280;
    m.screenHeight = 800;
    m.taskbarHeight = 40;
    m.edgeHeight = 2;
    m.frameWidth = 4;
    return m;
}

// The window is 240 x 560; the drag proposes it at (500, 100).
constexpr Rect kProposed{500, 100, 740, 660};

struct MoveCase
{
    const char* name;
    int cursorX;
    int cursorY;
    Edge edge;
    Rect rect;
};

class DockMoveTest : public testing::TestWithParam<MoveCase>
{
};

TEST_P(DockMoveTest, DockRule)
{
    const MoveCase& c = GetParam();
    dock::State state;
    const dock::MoveResult result =
        dock::OnMoving(state, c.cursorX, c.cursorY, kProposed, kProposed.Height(), Screen());
    EXPECT_EQ(state.edge, c.edge);
    EXPECT_EQ(result.rect, c.rect);
    EXPECT_EQ(result.stopHideCheck, c.edge == Edge::None);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DockMoveTest,
    testing::Values(MoveCase{"Top", 600, 20, Edge::Top, {500, -2, 740, 558}},
                    MoveCase{"TopLeftCorner", 5, 5, Edge::Top, {500, -2, 740, 558}},
                    MoveCase{"TopRightCorner", 1279, 0, Edge::Top, {500, -2, 740, 558}},
                    // H - T - 20 = 740 is already the bottom zone.
                    MoveCase{"Bottom", 600, 740, Edge::Bottom, {500, 200, 740, 760}},
                    MoveCase{"BottomLeftCorner", 0, 799, Edge::Bottom, {500, 200, 740, 760}},
                    MoveCase{"JustAboveBottom", 600, 739, Edge::None, kProposed},
                    MoveCase{"Left", 19, 300, Edge::Left, {0, 100, 240, 660}},
                    MoveCase{"JustRightOfLeft", 20, 300, Edge::None, kProposed},
                    MoveCase{"Right", 1260, 300, Edge::Right, {1040, 100, 1280, 660}},
                    MoveCase{"JustLeftOfRight", 1259, 300, Edge::None, kProposed},
                    MoveCase{"JustBelowTop", 600, 21, Edge::None, kProposed}),
    [](const testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

TEST(DockGeometry, LeftDockKeepsHeightAndUndockRestoresIt)
{
    dock::State state;
    const dock::Metrics m = Screen();
    // Docked left at height 560; the window is then resized to 300.
    dock::OnMoving(state, 10, 300, kProposed, 560, m);
    ASSERT_TRUE(state.heightRemembered);
    EXPECT_EQ(state.rememberedHeight, 560);

    // A second move along the edge does not overwrite the remembered height.
    const Rect small{0, 100, 240, 400};
    dock::OnMoving(state, 5, 300, small, 300, m);
    EXPECT_EQ(state.rememberedHeight, 560);

    // Dragged back into the screen: the height comes back and is forgotten.
    const dock::MoveResult back = dock::OnMoving(state, 600, 300, {400, 150, 640, 450}, 300, m);
    EXPECT_EQ(back.rect, (Rect{400, 150, 640, 710}));
    EXPECT_FALSE(state.heightRemembered);
    EXPECT_EQ(state.edge, Edge::None);

    // Not remembered any more: the next free move keeps its own height.
    const dock::MoveResult free = dock::OnMoving(state, 600, 300, {400, 150, 640, 450}, 300, m);
    EXPECT_EQ(free.rect.Height(), 300);
}

TEST(DockGeometry, TopAndBottomDocksRememberNoHeight)
{
    dock::State state;
    dock::OnMoving(state, 600, 0, kProposed, 560, Screen());
    dock::OnMoving(state, 600, 790, kProposed, 560, Screen());
    EXPECT_FALSE(state.heightRemembered);
}

// Runs slide steps until finished; returns every rectangle on the way.
std::vector<Rect> Slide(Edge edge, Direction d, Rect start, int maxSteps = 100)
{
    std::vector<Rect> path;
    Rect r = start;
    for (int i = 0; i < maxSteps; ++i) {
        const dock::StepResult s = dock::SlideStep(edge, d, r, Screen());
        r = s.rect;
        path.push_back(r);
        if (s.finished)
            break;
    }
    return path;
}

struct SlideCase
{
    const char* name;
    Edge edge;
    Rect shown;  // where a docked window sits
    Rect hidden; // where the hide slide ends (F pixels left on screen)
    int stepX;
    int stepY;
};

class DockSlideTest : public testing::TestWithParam<SlideCase>
{
};

TEST_P(DockSlideTest, HidesInTenthsAndLeavesTheStrip)
{
    const SlideCase& c = GetParam();
    const std::vector<Rect> path = Slide(c.edge, Direction::Hide, c.shown);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), c.hidden);
    // Every step before the last moves by exactly a tenth.
    Rect prev = c.shown;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        EXPECT_EQ(path[i].left - prev.left, c.stepX) << "step " << i;
        EXPECT_EQ(path[i].top - prev.top, c.stepY) << "step " << i;
        prev = path[i];
    }
    EXPECT_EQ(path.back().Width(), c.shown.Width());
    EXPECT_EQ(path.back().Height(), c.shown.Height());
}

TEST_P(DockSlideTest, ShowsBackToTheDockedPlace)
{
    const SlideCase& c = GetParam();
    const std::vector<Rect> path = Slide(c.edge, Direction::Show, c.hidden);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), c.shown);
    EXPECT_LE(path.size(), 11u);
}

// Window 240 x 560: steps of 56 vertically, 24 horizontally. The bottom
// dock's show limit is H - h, the others the docked places.
INSTANTIATE_TEST_SUITE_P(
    Edges, DockSlideTest,
    testing::Values(
        SlideCase{"Top", Edge::Top, {500, -2, 740, 558}, {500, -556, 740, 4}, 0, -56},
        SlideCase{"Bottom", Edge::Bottom, {500, 240, 740, 800}, {500, 796, 740, 1356}, 0, 56},
        SlideCase{"Left", Edge::Left, {0, 100, 240, 660}, {-236, 100, 4, 660}, -24, 0},
        SlideCase{"Right", Edge::Right, {1040, 100, 1280, 660}, {1276, 100, 1516, 660}, 24, 0}),
    [](const testing::TestParamInfo<SlideCase>& p) { return std::string(p.param.name); });

TEST(DockGeometry, StepWhileNotDockedFinishesAtOnce)
{
    const dock::StepResult s = dock::SlideStep(Edge::None, Direction::Hide, kProposed, Screen());
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.rect, kProposed);
}

TEST(DockGeometry, TinyWindowStillArrives)
{
    // Shorter than ten pixels: a tenth would be zero and never arrive.
    const std::vector<Rect> path = Slide(Edge::Top, Direction::Hide, {0, -2, 240, 6}, 50);
    EXPECT_EQ(path.back(), (Rect{0, -4, 240, 4}));
    EXPECT_LT(path.size(), 50u);
}

TEST(DockGeometry, ShowStartsOnlyWhenDockedAndIdle)
{
    const dock::Metrics m = Screen();
    EXPECT_TRUE(dock::ShouldStartShow(Edge::Right, false, 1278, m));
    EXPECT_TRUE(dock::ShouldStartShow(Edge::Right, false, 1289, m));
    EXPECT_FALSE(dock::ShouldStartShow(Edge::Right, false, 1290, m));
    EXPECT_FALSE(dock::ShouldStartShow(Edge::Right, true, 1278, m));
    EXPECT_FALSE(dock::ShouldStartShow(Edge::None, false, 600, m));
}

TEST(DockGeometry, HideStartsWhenTheCursorLeaves)
{
    const Rect r{1040, 100, 1280, 660};
    EXPECT_FALSE(dock::ShouldStartHide(r, 1100, 300));
    EXPECT_FALSE(dock::ShouldStartHide(r, 1040, 100));
    EXPECT_TRUE(dock::ShouldStartHide(r, 1039, 300));
    EXPECT_TRUE(dock::ShouldStartHide(r, 1100, 660));
}

} // namespace
