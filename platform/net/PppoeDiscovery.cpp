#include "platform/net/PppoeDiscovery.h"

#include "platform/system/UniqueFd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <memory>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>

namespace net::pppoe {

namespace {

using Clock = std::chrono::steady_clock;

struct Port
{
    std::string name;
    sys::UniqueFd fd;
    Mac mac{};
    std::array<std::uint8_t, 8> uniq{};
    Clock::time_point sent;
};

std::string Reason(const std::string& name, const char* what)
{
    return name + ": " + what + " (" + std::strerror(errno) + ")";
}

// Opens the interface's discovery socket and sends the PADI; an error text
// when that fails.
std::string Open(Port& port, const std::string& service)
{
    const unsigned index = if_nametoindex(port.name.c_str());
    if (index == 0)
        return Reason(port.name, "no such interface");
    port.fd.Reset(
        socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(kEtherTypeDiscovery)));
    if (!port.fd.Valid())
        return Reason(port.name,
                      errno == EPERM ? "raw socket refused, CAP_NET_RAW needed" : "raw socket");
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(kEtherTypeDiscovery);
    address.sll_ifindex = static_cast<int>(index);
    if (bind(port.fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Reason(port.name, "bind");
    ifreq request{};
    std::strncpy(request.ifr_name, port.name.c_str(), IFNAMSIZ - 1);
    if (ioctl(port.fd.Get(), SIOCGIFHWADDR, &request) != 0)
        return Reason(port.name, "hardware address");
    std::memcpy(port.mac.data(), request.ifr_hwaddr.sa_data, port.mac.size());
    if (getrandom(port.uniq.data(), port.uniq.size(), 0) != static_cast<ssize_t>(port.uniq.size()))
        return Reason(port.name, "random");
    const std::vector<std::uint8_t> padi = BuildPadi(port.mac, port.uniq, service);
    address.sll_halen = 6;
    std::fill_n(address.sll_addr, 6, 0xff);
    port.sent = Clock::now();
    if (sendto(port.fd.Get(), padi.data(), padi.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof address) != static_cast<ssize_t>(padi.size()))
        return Reason(port.name, "send");
    return {};
}

void Receive(Port& port, Discovery& result, const std::function<void(const Answer&)>& onAnswer)
{
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
        const ssize_t n = recv(port.fd.Get(), buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return;
        auto pado = ParsePado({buffer.data(), static_cast<std::size_t>(n)}, port.mac, port.uniq);
        if (!pado)
            continue;
        Answer answer{
            port.name, std::move(*pado),
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - port.sent)};
        if (onAnswer)
            onAnswer(answer);
        result.answers.push_back(std::move(answer));
    }
}

} // namespace

Discovery Discover(const std::vector<std::string>& interfaces, std::chrono::milliseconds timeout,
                   const std::string& service, const std::function<void(const Answer&)>& onAnswer)
{
    Discovery result;
    std::vector<Port> ports;
    for (const std::string& name : interfaces) {
        Port port;
        port.name = name;
        const std::string error = Open(port, service);
        if (!error.empty()) {
            result.errors.push_back(error);
            continue;
        }
        ports.push_back(std::move(port));
    }
    result.ran = !ports.empty();
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<pollfd> waits;
    for (const Port& port : ports)
        waits.push_back({port.fd.Get(), POLLIN, 0});
    while (!waits.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        const int ready = poll(waits.data(), waits.size(), static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < waits.size(); ++i)
            if ((waits[i].revents & POLLIN) != 0)
                Receive(ports[i], result, onAnswer);
    }
    return result;
}

std::vector<std::string> UpEthernetInterfaces()
{
    // Asked of the kernel, not of /sys, which shows the namespace it was
    // mounted in rather than ours.
    std::vector<std::string> names;
    const sys::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return names;
    const std::unique_ptr<struct if_nameindex, decltype(&if_freenameindex)> list(if_nameindex(),
                                                                                 if_freenameindex);
    for (const struct if_nameindex* i = list.get(); i != nullptr && i->if_index != 0; ++i) {
        ifreq request{};
        std::strncpy(request.ifr_name, i->if_name, IFNAMSIZ - 1);
        if (ioctl(fd.Get(), SIOCGIFFLAGS, &request) != 0)
            continue;
        const short flags = request.ifr_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        if (ioctl(fd.Get(), SIOCGIFHWADDR, &request) != 0 ||
            request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
            continue;
        names.push_back(i->if_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace net::pppoe
