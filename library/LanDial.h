#pragma once

#include "library/Dial.h"

// A LAN connection: nothing to dial, nothing to hang up.
class CLanDial final : public CDial
{
public:
    int QueryState() override { return 0; }
    int Dial() override { return 0; }
    int HangUp() override { return 0; }
    void SetHrasconn(ras::HRASCONN) override {}
};
