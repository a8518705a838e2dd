#include "services/LineListing.h"

#include "platform/ras/LineProtocol.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using ras::HRASCONN;
using ras::RasDevInfo;
using ras::line::ListingEncoder;

struct Listed
{
    std::string entry;
    RasDevInfo device;
};

// The records of `model`, one after another, as the plain encoder writes them.
std::string PlainRecords(const std::map<HRASCONN, Listed>& model)
{
    std::string records;
    for (const auto& [handle, l] : model)
        ListingEncoder::AppendRecord(records, handle, l.entry, l.device.deviceType,
                                     l.device.deviceName);
    return records;
}

// The listing's runs of records, joined; every run holds at least one line.
std::string RunRecords(const lined::LineListing& listing, std::size_t& lines)
{
    std::string records;
    lines = 0;
    listing.ForEachRun([&](std::string_view run, std::size_t n) {
        EXPECT_FALSE(run.empty());
        EXPECT_GT(n, 0u);
        records.append(run);
        lines += n;
    });
    return records;
}

void ExpectSame(const lined::LineListing& listing, const std::map<HRASCONN, Listed>& model,
                int step)
{
    ASSERT_EQ(listing.Size(), model.size()) << "step " << step;
    auto want = model.begin();
    listing.ForEach([&](HRASCONN handle, std::string_view entry, const RasDevInfo& device) {
        ASSERT_NE(want, model.end()) << "step " << step;
        EXPECT_EQ(handle, want->first) << "step " << step;
        EXPECT_EQ(entry, want->second.entry) << "step " << step;
        EXPECT_EQ(device.deviceType, want->second.device.deviceType) << "step " << step;
        EXPECT_EQ(device.deviceName, want->second.device.deviceName) << "step " << step;
        ++want;
    });
    EXPECT_EQ(want, model.end()) << "step " << step;
    const std::string plain = PlainRecords(model);
    std::size_t lines = 0;
    EXPECT_EQ(RunRecords(listing, lines), plain) << "step " << step;
    EXPECT_EQ(lines, model.size()) << "step " << step;
    EXPECT_EQ(listing.RecordBytes(), plain.size()) << "step " << step;
}

// Against the connection map it replaces: random dials and ends, enough for
// the array to be packed many times, devices replaced while lines use them.
TEST(LineListing, ListsWhatAMapByHandleLists)
{
    std::mt19937 random(20261219);
    const std::vector<RasDevInfo> devices = {
        {"pppoe", "WAN Miniport (PPPOE)"}, {"pppoe", "eth0"}, {"vpn", "eth0"}, {"pppoe", ""}};
    lined::LineListing listing;
    std::map<HRASCONN, Listed> model;
    HRASCONN next = 1ull << 40;
    for (int step = 0; step < 20000; ++step) {
        const bool add = model.empty() || random() % 100 < (step < 10000 ? 60 : 35);
        if (add) {
            Listed l;
            l.entry = "entry " + std::to_string(step) + std::string(random() % 300, 'e');
            l.entry.resize(std::min<std::size_t>(l.entry.size(), 256));
            l.device = devices[random() % devices.size()];
            next += 1 + random() % 3;
            listing.Add(next, l.entry, l.device);
            model[next] = l;
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            listing.Remove(it->first);
            model.erase(it);
        }
        if (step % 97 == 0)
            ExpectSame(listing, model, step);
    }
    ExpectSame(listing, model, -1);
    while (!model.empty()) {
        listing.Remove(model.begin()->first);
        model.erase(model.begin());
    }
    ExpectSame(listing, model, -2);
}

TEST(LineListing, EdgeCases)
{
    const RasDevInfo dev{"pppoe", "eth0"};
    const RasDevInfo other{"pppoe", "eth1"};
    struct Case
    {
        const char* what;
        std::vector<std::pair<char, HRASCONN>> ops; // '+' add, '-' remove
        std::vector<HRASCONN> listed;
    };
    const std::vector<Case> cases = {
        {"removing what is not listed changes nothing", {{'+', 5}, {'-', 4}, {'-', 6}}, {5}},
        {"a handle removed twice goes once", {{'+', 5}, {'+', 6}, {'-', 5}, {'-', 5}}, {6}},
        {"a lower handle (a wrapped counter) goes in its place",
         {{'+', 10}, {'+', 20}, {'+', 15}, {'+', 1}},
         {1, 10, 15, 20}},
        {"a handle listed again after its removal",
         {{'+', 10}, {'+', 20}, {'-', 20}, {'+', 20}, {'-', 10}, {'+', 10}},
         {10, 20}},
        {"the last handle listed again is removed again",
         {{'+', 10}, {'-', 10}, {'+', 10}, {'-', 10}},
         {}},
    };
    for (const Case& c : cases) {
        lined::LineListing listing;
        for (const auto& [op, handle] : c.ops) {
            if (op == '+')
                listing.Add(handle, "entry " + std::to_string(handle), handle % 2 ? dev : other);
            else
                listing.Remove(handle);
        }
        std::vector<HRASCONN> got;
        listing.ForEach([&](HRASCONN handle, std::string_view entry, const RasDevInfo& device) {
            got.push_back(handle);
            EXPECT_EQ(entry, "entry " + std::to_string(handle)) << c.what;
            EXPECT_EQ(device.deviceName, handle % 2 ? "eth0" : "eth1") << c.what;
        });
        EXPECT_EQ(got, c.listed) << c.what;
        EXPECT_EQ(listing.Size(), c.listed.size()) << c.what;
        std::map<HRASCONN, Listed> model;
        for (const HRASCONN handle : c.listed)
            model[handle] = {"entry " + std::to_string(handle), handle % 2 ? dev : other};
        std::size_t lines = 0;
        EXPECT_EQ(RunRecords(listing, lines), PlainRecords(model)) << c.what;
        EXPECT_EQ(lines, c.listed.size()) << c.what;
    }
}

} // namespace
