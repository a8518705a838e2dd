#pragma once

#include "platform/net/PppoePacket.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace net::pppoe {

struct Answer
{
    std::string interface;
    Pado pado;
    std::chrono::microseconds elapsed{0}; // from our PADI to this PADO
};

struct Discovery
{
    bool ran = false;                // at least one interface sent its PADI
    std::vector<std::string> errors; // "IFACE: reason" per interface that could not
    std::vector<Answer> answers;
};

// Broadcasts a PADI on each interface and collects every PADO that answers
// it until `timeout` has passed; `onAnswer` hears each as it comes. Raw
// packet sockets need CAP_NET_RAW; without it nothing runs.
Discovery Discover(const std::vector<std::string>& interfaces, std::chrono::milliseconds timeout,
                   const std::string& service = {},
                   const std::function<void(const Answer&)>& onAnswer = {});

// The Ethernet interfaces of this network namespace that are up, loopback
// excluded, by name.
std::vector<std::string> UpEthernetInterfaces();

} // namespace net::pppoe
