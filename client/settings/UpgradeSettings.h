#pragma once

class CConfigXml;

namespace settings {

// The upgrade page's choice: 1 upgrade automatically, 2 by hand.
class UpgradeSettings
{
public:
    static constexpr int kAutomatic = 1;
    static constexpr int kByHand = 2;

    explicit UpgradeSettings(CConfigXml& config) : m_config(config) {}

    int Open();
    void Apply(int shown);
    int Stored() const { return m_stored; }

private:
    CConfigXml& m_config;
    int m_stored = kAutomatic;
};

} // namespace settings
