#include "client/diagnosis/DetailPages.h"

namespace diagnosis {

std::vector<DetailPage> DetailPages(const DiagnosisFindings& f)
{
    std::vector<DetailPage> pages(5);
    pages[0] = {"drivers",
                "网卡驱动程序",
                {{"number", "序号", 58}, {"description", "驱动描述", 530}},
                false,
                {}};
    for (const auto& r : f.driverRows)
        pages[0].rows.push_back({r.number, r.description});
    pages[1] = {"devices",
                "网卡设备",
                {{"number", "序号", 40},
                 {"deviceState", "设备状态", 60},
                 {"cableState", "网线状态", 70},
                 {"description", "网卡设备描述", 600}},
                false,
                {}};
    for (const auto& r : f.deviceRows)
        pages[1].rows.push_back({r.number, r.deviceState, r.cableState, r.description});
    pages[2] = {"interfaces",
                "网卡接口",
                {{"number", "序号", 40},
                 {"ipAddress", "IP地址", 100},
                 {"macAddress", "MAC地址", 120},
                 {"description", "描述", 600}},
                true,
                {}};
    for (const auto& r : f.interfaceRows)
        pages[2].rows.push_back({r.number, r.ipAddress, r.macAddress, r.description});
    pages[3] = {"pppoe",
                "虚拟PPPOE网卡",
                {{"number", "序号", 58}, {"deviceName", "PPPOE虚拟网卡描述", 530}},
                false,
                {}};
    for (const auto& r : f.pppoeRows)
        pages[3].rows.push_back({r.number, r.deviceName});
    pages[4] = {"concentrators",
                "宽带接入服务器",
                {{"number", "序号", 40},
                 {"interface", "接口", 90},
                 {"acName", "接入服务器名称", 140},
                 {"macAddress", "MAC地址", 135},
                 {"services", "服务名", 120},
                 {"responseTime", "响应时间", 70}},
                false,
                {}};
    for (const auto& r : f.concentratorRows)
        pages[4].rows.push_back(
            {r.number, r.interface, r.acName, r.macAddress, r.services, r.responseTime});
    return pages;
}

} // namespace diagnosis
