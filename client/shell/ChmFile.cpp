#include "client/shell/ChmFile.h"

#include <chm_lib.h>
#include <cstdint>

namespace {

// Code of the default-topic record in #SYSTEM.
constexpr std::uint16_t kDefaultTopicCode = 2;
constexpr std::size_t kMaxPageBytes = 16u << 20;

std::uint16_t Le16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

} // namespace

void ChmFile::Closer::operator()(chmFile* f) const
{
    chm_close(f);
}

ChmFile::~ChmFile() = default;

bool ChmFile::Open(const std::string& path)
{
    m_file.reset(chm_open(path.c_str()));
    return m_file != nullptr;
}

bool ChmFile::Read(const std::string& path, std::string& bytes) const
{
    if (!m_file)
        return false;
    chmUnitInfo ui{};
    if (chm_resolve_object(m_file.get(), path.c_str(), &ui) != CHM_RESOLVE_SUCCESS)
        return false;
    if (ui.length > kMaxPageBytes)
        return false;
    bytes.assign(static_cast<std::size_t>(ui.length), '\0');
    if (ui.length == 0)
        return true;
    const LONGINT64 got =
        chm_retrieve_object(m_file.get(), &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(ui.length));
    if (got != static_cast<LONGINT64>(ui.length))
        return false;
    return true;
}

std::string ChmFile::DefaultTopic() const
{
    std::string system;
    if (Read("/#SYSTEM", system)) {
        std::size_t at = 4; // version
        while (at + 4 <= system.size()) {
            const std::uint16_t code = Le16(system, at);
            const std::uint16_t length = Le16(system, at + 2);
            at += 4;
            if (at + length > system.size())
                break;
            if (code == kDefaultTopicCode) {
                std::string topic = system.substr(at, length);
                topic = topic.substr(0, topic.find('\0'));
                if (!topic.empty())
                    return topic.front() == '/' ? topic : "/" + topic;
            }
            at += length;
        }
    }
    return "/index.html";
}
