#pragma once

// What lies under a point of the bar.
struct BarHit
{
    enum Kind
    {
        kNothing,
        kFolderButton,
        kItem,
        kUpArrow,
        kDownArrow,
    };
    Kind kind = kNothing;
    int index = -1; // the folder or item index

    bool operator==(const BarHit&) const = default;
};
