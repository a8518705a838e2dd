#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The single-valued settings of config.xml, children of CONFIG. CConfigXml's
// readers and writers are made from this table; a new setting is one more
// row here, not one more pair of hand-written functions.
enum class ConfigKey : unsigned char
{
    UpdateSet,
    PasswordStatus,
    StartUp,
    Autoconnect,
    Alwaysconnect,
    Reconnect,
    RedialTimegrap,
    RedialTrytimes,
    MsgPop,
    KeyPhrase,
    PppoeProbeTimeout,
};

struct ConfigKeySpec
{
    // Which element of the name counts when a file holds it more than once;
    // writers write that one, so a value set is the value read back.
    enum class Element : unsigned char
    {
        First,
        Last
    };
    // How the text reads as a flag: any non-zero number, or exactly 1.
    enum class Flag : unsigned char
    {
        NonZero,
        ExactlyOne
    };
    // Whether the store keeps the flag in memory, and since when.
    enum class Memory : unsigned char
    {
        None,
        FromFirstReading,
        FromConstruction
    };

    ConfigKey key;
    std::string_view name;
    // The text in a new file, and the one a reader adds when it is missing.
    std::string_view defaultText;
    Element element;
    // Readers add a missing element with the default (and save), or answer
    // as for an empty text and add nothing.
    bool addedWhenMissing;
    bool inNewFile;
    Flag flag;
    Memory memory;
};

namespace config_keys {

using E = ConfigKeySpec::Element;
using F = ConfigKeySpec::Flag;
using M = ConfigKeySpec::Memory;

// In the order of a new file.
inline constexpr std::array<ConfigKeySpec, 11> kTable{{
    {ConfigKey::UpdateSet, "UPDATESET", "1", E::First, true, true, F::NonZero, M::FromFirstReading},
    {ConfigKey::PasswordStatus, "passwordstatus", "1", E::First, true, true, F::NonZero, M::None},
    {ConfigKey::StartUp, "StartUp", "0", E::First, true, true, F::ExactlyOne, M::None},
    {ConfigKey::Autoconnect, "Autoconnect", "0", E::Last, false, true, F::NonZero, M::None},
    {ConfigKey::Alwaysconnect, "Alwaysconnect", "0", E::First, true, true, F::NonZero, M::None},
    {ConfigKey::Reconnect, "Reconnect", "0", E::First, true, true, F::NonZero, M::FromConstruction},
    {ConfigKey::RedialTimegrap, "RedialTimegrap", "5", E::Last, false, true, F::NonZero, M::None},
    {ConfigKey::RedialTrytimes, "RedialTrytimes", "1000", E::Last, false, true, F::NonZero,
     M::None},
    {ConfigKey::MsgPop, "MsgPop", "1", E::First, true, true, F::NonZero, M::FromConstruction},
    // Never added: files without it keep their bytes and their meaning.
    {ConfigKey::KeyPhrase, "KeyPhrase", "", E::First, false, false, F::NonZero, M::None},
    // Milliseconds the diagnosis waits for access concentrators; never added,
    // missing or not positive means 3000.
    {ConfigKey::PppoeProbeTimeout, "PppoeProbeTimeout", "", E::First, false, false, F::NonZero,
     M::None},
}};

constexpr std::size_t IndexOf(ConfigKey key)
{
    return static_cast<std::size_t>(key);
}

constexpr bool RowsInKeyOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (IndexOf(kTable[i].key) != i)
            return false;
    return true;
}
static_assert(RowsInKeyOrder(), "each row stands at the index of its key");

constexpr const ConfigKeySpec& SpecOf(ConfigKey key)
{
    return kTable[IndexOf(key)];
}

} // namespace config_keys
