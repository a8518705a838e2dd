// pado_responder IFACE - a hostile access concentrator for the tests: waits
// for one PADI on IFACE and answers it with damaged offers (a truncated tag,
// a tag running past the end, a 1,500-byte tag list, a PPPoE length past the
// frame) and then with one sound offer from "Good-AC".
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
}

void Tag(Bytes& b, std::uint16_t type, const Bytes& value)
{
    Put16(b, type);
    Put16(b, value.size());
    for (std::uint8_t v : value)
        b.push_back(v);
}

Bytes Frame(const std::uint8_t* to, const std::uint8_t* from, const Bytes& payload,
            std::size_t length)
{
    Bytes f;
    for (int i = 0; i < 6; ++i)
        f.push_back(to[i]);
    for (int i = 0; i < 6; ++i)
        f.push_back(from[i]);
    Put16(f, 0x8863);
    f.push_back(0x11);
    f.push_back(0x07);
    Put16(f, 0);
    Put16(f, length);
    for (std::uint8_t v : payload)
        f.push_back(v);
    return f;
}

Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    const int fd = socket(AF_PACKET, SOCK_RAW, htons(0x8863));
    if (fd < 0)
        return 2;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(0x8863);
    address.sll_ifindex = static_cast<int>(if_nametoindex(argv[1]));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 2;
    ifreq request{};
    std::strncpy(request.ifr_name, argv[1], IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0)
        return 2;
    std::uint8_t own[6];
    std::memcpy(own, request.ifr_hwaddr.sa_data, 6);

    std::uint8_t padi[1600];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 10000) <= 0)
            return 1;
        const ssize_t n = recv(fd, padi, sizeof padi, 0);
        if (n >= 20 && padi[15] == 0x09) {
            // Our answers carry the PADI's Host-Uniq, so they reach the parser.
            Bytes uniq;
            const std::size_t length = (padi[18] << 8) | padi[19];
            for (std::size_t at = 20;
                 at + 4 <= 20 + length && at + 4 <= static_cast<std::size_t>(n);) {
                const std::size_t type = (padi[at] << 8) | padi[at + 1];
                const std::size_t size = (padi[at + 2] << 8) | padi[at + 3];
                if (at + 4 + size > static_cast<std::size_t>(n))
                    break;
                if (type == 0x0103)
                    uniq.assign(padi + at + 4, padi + at + 4 + size);
                at += 4 + size;
            }
            const std::uint8_t* host = padi + 6;
            std::vector<Bytes> frames;
            Bytes good;
            Tag(good, 0x0101, Text("internet"));
            Tag(good, 0x0102, Text("Good-AC"));
            Tag(good, 0x0103, uniq);

            Bytes truncated;
            Tag(truncated, 0x0103, uniq);
            Tag(truncated, 0x0101, Text("internet"));
            truncated.push_back(0x01);
            truncated.push_back(0x02);
            truncated.push_back(0x00); // three bytes of a four-byte tag header
            frames.push_back(Frame(host, own, truncated, truncated.size()));

            Bytes pastEnd;
            Tag(pastEnd, 0x0103, uniq);
            Put16(pastEnd, 0x0102);
            Put16(pastEnd, 200);
            for (std::uint8_t c : Text("Bad-AC"))
                pastEnd.push_back(c);
            frames.push_back(Frame(host, own, pastEnd, pastEnd.size()));

            Bytes huge;
            Tag(huge, 0x0103, uniq);
            Put16(huge, 0x0102);
            Put16(huge, 1500);
            huge.resize(1494, 'x'); // the tag claims more than the frame holds
            frames.push_back(Frame(host, own, huge, huge.size()));

            frames.push_back(Frame(host, own, good, good.size() + 100)); // length past the frame
            frames.push_back(Frame(host, own, good, good.size()));
            address.sll_halen = 6;
            std::memcpy(address.sll_addr, host, 6);
            for (const Bytes& f : frames)
                sendto(fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&address),
                       sizeof address);
            close(fd);
            return 0;
        }
    }
}
