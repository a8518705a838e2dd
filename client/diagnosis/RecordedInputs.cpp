#include "client/diagnosis/RecordedInputs.h"

namespace diagnosis {

RecordedInputs WorkingMachine()
{
    RecordedInputs in;
    in.AddEnabledCard("0000:00:19.0", "Intel Corporation 82579LM Gigabit Network Connection");
    in.adapters.push_back(
        {"eth0", "192.168.1.20", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "eth0 (e1000e)"});
    in.devices.push_back({"pppoe", "WAN Miniport (PPPOE)"});
    return in;
}

} // namespace diagnosis
