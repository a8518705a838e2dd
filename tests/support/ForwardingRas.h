#pragma once

#include "platform/ras/RasApi.h"

#include <memory>
#include <utility>

// A remote-access backend that hands every call to another one; tests derive
// from it and override only the calls they fault or observe.
class ForwardingRas : public ras::RasService
{
public:
    explicit ForwardingRas(std::shared_ptr<ras::RasService> inner) : m_inner(std::move(inner)) {}

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override
    {
        return m_inner->EnumConnections(capacity, out, count);
    }
    std::uint32_t GetProjectionInfo(ras::HRASCONN conn, ras::RasPppIp& out) override
    {
        return m_inner->GetProjectionInfo(conn, out);
    }
    std::uint32_t Dial(const ras::RasDialParams& params, ras::HRASCONN& handle) override
    {
        return m_inner->Dial(params, handle);
    }
    std::uint32_t HangUp(ras::HRASCONN conn) override { return m_inner->HangUp(conn); }
    std::uint32_t GetConnectStatus(ras::HRASCONN conn, ras::RasConnStatus& out) override
    {
        return m_inner->GetConnectStatus(conn, out);
    }
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>& out) override
    {
        return m_inner->EnumDevices(out);
    }
    std::uint32_t ValidateEntryName(const std::string& entry) override
    {
        return m_inner->ValidateEntryName(entry);
    }
    std::uint32_t SetEntryProperties(const std::string& entry, const ras::RasEntry& props) override
    {
        return m_inner->SetEntryProperties(entry, props);
    }
    std::uint32_t GetEntryProperties(const std::string& entry, ras::RasEntry& props) override
    {
        return m_inner->GetEntryProperties(entry, props);
    }
    std::uint32_t ConnectionNotification(ras::HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override
    {
        return m_inner->ConnectionNotification(conn, flags, std::move(event));
    }
    std::uint32_t GetConnectionStatistics(ras::HRASCONN conn, ras::RasStats& out) override
    {
        return m_inner->GetConnectionStatistics(conn, out);
    }

private:
    std::shared_ptr<ras::RasService> m_inner;
};
