#pragma once

#include <string>

namespace diagnosis {

// The texts of the diagnosis, CP936, converted once.
struct DiagnosisTexts
{
    // Result texts.
    std::string working;      // card working, PPPoE device found
    std::string noPppoe;      // card working, no PPPoE device
    std::string cardDisabled; // the card is disabled
    std::string noAddress;    // the last adapter has no address
    // Row texts.
    std::string enabled;
    std::string disabled;
    std::string cablePlugged;
    std::string cableUnplugged;
    std::string cableUnknown;
    // Messages.
    std::string noPciCard;      // no device set
    std::string noSuitableCard; // node status query failed
    std::string noMemory;       // no buffer for the device list
    std::string caption;
};

const DiagnosisTexts& Texts();

// The line the adapter read writes to standard output when it has no memory.
inline constexpr const char* kAdapterMemoryLine =
    "Error allocating memory needed to call GetAdaptersinfo\n";

} // namespace diagnosis
