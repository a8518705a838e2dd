#include "client/shell/DockGeometry.h"

#include <algorithm>

namespace dock {
namespace {

constexpr int kSnapDistance = 20;

// A tenth per step; at least one pixel so that a tiny window still arrives.
int StepOf(int length)
{
    return std::max(1, length / 10);
}

void MoveVertically(Rect& r, int top)
{
    const int h = r.Height();
    r.top = top;
    r.bottom = top + h;
}

void MoveHorizontally(Rect& r, int left)
{
    const int w = r.Width();
    r.left = left;
    r.right = left + w;
}

void RememberHeight(State& state, int currentHeight)
{
    if (state.heightRemembered)
        return;
    state.rememberedHeight = currentHeight;
    state.heightRemembered = true;
}

StepResult StepTop(Direction d, Rect r, const Metrics& m)
{
    const int step = StepOf(r.Height());
    if (d == Direction::Hide) {
        MoveVertically(r, r.top - step);
        if (r.bottom > m.frameWidth)
            return {r, false};
        MoveVertically(r, m.frameWidth - r.Height());
        return {r, true};
    }
    MoveVertically(r, r.top + step);
    if (r.top < -m.edgeHeight)
        return {r, false};
    MoveVertically(r, -m.edgeHeight);
    return {r, true};
}

StepResult StepBottom(Direction d, Rect r, const Metrics& m)
{
    const int step = StepOf(r.Height());
    const int h = m.screenHeight;
    if (d == Direction::Hide) {
        MoveVertically(r, r.top + step);
        if (r.top < h - m.frameWidth)
            return {r, false};
        MoveVertically(r, h - m.frameWidth);
        return {r, true};
    }
    MoveVertically(r, r.top - step);
    if (r.top > h - r.Height())
        return {r, false};
    MoveVertically(r, h - r.Height());
    return {r, true};
}

StepResult StepLeft(Direction d, Rect r, const Metrics& m)
{
    const int step = StepOf(r.Width());
    if (d == Direction::Hide) {
        MoveHorizontally(r, r.left - step);
        if (r.right > m.frameWidth)
            return {r, false};
        MoveHorizontally(r, m.frameWidth - r.Width());
        return {r, true};
    }
    MoveHorizontally(r, r.left + step);
    if (r.right < r.Width())
        return {r, false};
    MoveHorizontally(r, 0);
    return {r, true};
}

StepResult StepRight(Direction d, Rect r, const Metrics& m)
{
    const int step = StepOf(r.Width());
    const int w = m.screenWidth;
    if (d == Direction::Hide) {
        MoveHorizontally(r, r.left + step);
        if (r.left < w - m.frameWidth)
            return {r, false};
        MoveHorizontally(r, w - m.frameWidth);
        return {r, true};
    }
    MoveHorizontally(r, r.left - step);
    if (r.left > w - r.Width())
        return {r, false};
    MoveHorizontally(r, w - r.Width());
    return {r, true};
}

} // namespace

MoveResult OnMoving(State& state, int cursorX, int cursorY, Rect r, int currentHeight,
                    const Metrics& m)
{
    const int w = r.Width();
    const int h = r.Height();
    // The vertical tests come first, so a corner docks at the top or bottom.
    if (cursorY <= kSnapDistance) {
        state.edge = Edge::Top;
        r.top = -m.edgeHeight;
        r.bottom = h - m.edgeHeight;
        return {r, false};
    }
    if (cursorY >= m.screenHeight - m.taskbarHeight - kSnapDistance) {
        state.edge = Edge::Bottom;
        r.top = m.screenHeight - m.taskbarHeight - h;
        r.bottom = m.screenHeight - m.taskbarHeight;
        return {r, false};
    }
    if (cursorX < kSnapDistance) {
        state.edge = Edge::Left;
        RememberHeight(state, currentHeight);
        r.left = 0;
        r.right = w;
        return {r, false};
    }
    if (cursorX >= m.screenWidth - kSnapDistance) {
        state.edge = Edge::Right;
        RememberHeight(state, currentHeight);
        r.left = m.screenWidth - w;
        r.right = m.screenWidth;
        return {r, false};
    }
    state.edge = Edge::None;
    if (state.heightRemembered) {
        r.bottom = r.top + state.rememberedHeight;
        state.heightRemembered = false;
    }
    return {r, true};
}

StepResult SlideStep(Edge edge, Direction direction, Rect current, const Metrics& metrics)
{
    switch (edge) {
    case Edge::Top:
        return StepTop(direction, current, metrics);
    case Edge::Bottom:
        return StepBottom(direction, current, metrics);
    case Edge::Left:
        return StepLeft(direction, current, metrics);
    case Edge::Right:
        return StepRight(direction, current, metrics);
    case Edge::None:
        break;
    }
    return {current, true};
}

bool ShouldStartShow(Edge edge, bool hideCheckRunning, int hitX, const Metrics& metrics)
{
    return edge != Edge::None && !hideCheckRunning && hitX < metrics.screenWidth + 10;
}

bool ShouldStartHide(Rect window, int cursorX, int cursorY)
{
    return !window.Contains(cursorX, cursorY);
}

} // namespace dock
