#pragma once

// Docking of the main window at a screen edge and its sliding in and out.
// Plain geometry: the window feeds in the cursor, the proposed rectangle and
// the screen metrics, and applies what comes back.
namespace dock {

enum class Edge
{
    None = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4
};

enum class Direction
{
    Hide,
    Show
};

// A window rectangle in screen pixels; right and bottom are exclusive.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

// What the platform tells us about the screen.
struct Metrics
{
    int screenWidth = 0;    // W
    int screenHeight = 0;   // H
    int taskbarHeight = 30; // T: the panel at the screen edge, 30 when there is none
    int edgeHeight = 2;     // E
    int frameWidth = 4;     // F: the strip a hidden window leaves on screen
};

// The docking state the window keeps between calls.
struct State
{
    Edge edge = Edge::None;
    int rememberedHeight = 400;
    bool heightRemembered = false;
};

// Result of a drag step.
struct MoveResult
{
    Rect rect;
    bool stopHideCheck = false; // timer 1 is to stop (the window left every edge)
};

// The rules applied to every move while the user drags the window by its
// caption. `cursorX/Y` is the pointer, `proposed` the rectangle the drag
// would give, `currentHeight` the window's height before this move.
MoveResult OnMoving(State& state, int cursorX, int cursorY, Rect proposed, int currentHeight,
                    const Metrics& metrics);

// Result of one slide step.
struct StepResult
{
    Rect rect;
    bool finished = false;
};

// One slide step of a tenth of the window's height (top, bottom) or width
// (left, right) towards hidden or shown. Not docked: finished at once.
StepResult SlideStep(Edge edge, Direction direction, Rect current, const Metrics& metrics);

// Whether touching the window at screen x `hitX` starts sliding it back in:
// docked, hide check not running, and the point on (or just beyond) the
// screen.
bool ShouldStartShow(Edge edge, bool hideCheckRunning, int hitX, const Metrics& metrics);

// Whether the hide check (timer 1) is to slide the window out: the cursor
// has left the window.
bool ShouldStartHide(Rect window, int cursorX, int cursorY);

} // namespace dock
