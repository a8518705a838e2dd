#include "client/diagnosis/DiagnosisReport.h"

#include "client/diagnosis/BroadbandProbe.h"
#include "client/diagnosis/RecordedInputs.h"
#include "platform/codepage/Codepage.h"
#include "tests/services/ChildProcess.h"
#include "tests/services/PrivateServiceFolder.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/SysfsFixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using cp936::operator""_gbk;

const std::string kTool = std::string(KORVANEL_DIST_DIR) + "/korvanel-diagnose";
const std::string kPciIds = std::string(KORVANEL_TEST_DATA) + "/net/pci.ids";

diagnosis::DiagnosisFindings WorkingRun()
{
    diagnosis::RecordedInputs machine = diagnosis::WorkingMachine();
    RecordingMessageBox box;
    std::ostringstream out;
    diagnosis::DiagnosisFindings f;
    diagnosis::BroadbandProbe(machine, box, out).Run(f);
    return f;
}

// Runs python3 on `json` with a program that reads it as `d` and prints
// what `expression` gives: the reference JSON reader checks ours.
std::string PythonReads(const std::string& json, const std::string& expression)
{
    char path[] = "/tmp/korvanel-report-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "<no temp file>";
    close(fd);
    std::ofstream(path) << json;
    std::string out;
    const int rc = RunChild({"/usr/bin/python3", "-c",
                             "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
                             "sys.stdout.write(str((" +
                                 expression + ")))",
                             path},
                            "", out);
    std::remove(path);
    return rc == 0 ? out : "<python3 failed>";
}

TEST(DiagnosisReport, TextShowsStatesResultAndEveryPage)
{
    auto f = WorkingRun();
    f.concentratorRows.push_back(
        {"1", "eth0", "BRAS-01", "00-1A-2B-3C-4D-5F", "internet, iptv", "3 ms"});
    const std::string text = diagnosis::ReportText(f, {"没有找到合适的网卡"_gbk});
    for (const char* line :
         {"网卡: 正常\n", "PPPOE驱动: 正常\n", "网关: 未检测\n", "提示: 没有找到合适的网卡\n",
          "诊断结果：\n    本机工作正常\n*** 提示", "\n[网卡驱动程序]\n序号\t驱动描述\n1\tIntel",
          "\n[网卡设备]\n序号\t设备状态\t网线状态\t网卡设备描述\n1\t已启用\t已插上\tIntel",
          "1\t192.168.1.20\t00-1A-2B-3C-4D-5E\teth0 (e1000e)\n",
          "\n[虚拟PPPOE网卡]\n序号\tPPPOE虚拟网卡描述\n1\tWAN Miniport (PPPOE)\n",
          "[宽带接入服务器]\n序号\t接口\t接入服务器名称\tMAC地址\t服务名\t响应时间\n"
          "1\teth0\tBRAS-01\t00-1A-2B-3C-4D-5F\tinternet, iptv\t3 ms\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(DiagnosisReport, JsonReadsBackWithEveryField)
{
    auto f = WorkingRun();
    f.gateway = diagnosis::LinkState::Fault;
    f.interfaceRows[0].description = "quote \" back \\ tab \t bell \x07 end";
    const std::string json = diagnosis::ReportJson(f, {"内存分配错误"_gbk});
    EXPECT_EQ(PythonReads(json, "d['card'], d['driver'], d['gateway']"),
              "('working', 'working', 'fault')");
    EXPECT_EQ(PythonReads(json, "d['result'].split('\\n')[0]"), "    本机工作正常");
    EXPECT_EQ(PythonReads(json, "d['messages']"), "['内存分配错误']");
    EXPECT_EQ(PythonReads(json, "d['devices'][0]['cableState']"), "已插上");
    EXPECT_EQ(PythonReads(json, "d['interfaces'][0]['macAddress']"), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(PythonReads(json, "d['interfaces'][0]['description']"),
              "quote \" back \\ tab \t bell \x07 end");
    EXPECT_EQ(PythonReads(json, "d['pppoe'][0]['deviceName']"), "WAN Miniport (PPPOE)");
    EXPECT_EQ(PythonReads(json, "len(d['drivers']), len(d['concentrators'])"), "(1, 0)");
}

TEST(DiagnoseTool, ReportsAFixtureMachineAsJson)
{
    SysfsFixture sys;
    sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    sys.AddInterface("enp0s25", 2, "00:1a:2b:3c:4d:5e", true, "0000:00:19.0");
    PrivateServiceFolder line;
    ASSERT_FALSE(line.Path().empty());
    ::setenv("KORVANEL_LINE_DIR", line.Path().c_str(), 1);
    std::string out;
    const int rc = RunChild(
        {kTool, "--json", "--sys-root", sys.Root().string(), "--pci-ids", kPciIds}, "", out);
    ::unsetenv("KORVANEL_LINE_DIR");
    ASSERT_EQ(rc, 0) << out;
    // The host has no interface of that name, so no address for it.
    EXPECT_EQ(PythonReads(out, "d['card'], d['devices'][0]['cableState']"), "('fault', '未插上')");
    EXPECT_EQ(PythonReads(out, "d['drivers'][0]['description']"),
              "Intel Corporation 82579LM Gigabit Network Connection (Lewisville)");
    EXPECT_EQ(PythonReads(out, "d['interfaces'][0]['description']"), "enp0s25 (e1000e)");
}

TEST(DiagnoseTool, RefusesAnUnknownOption)
{
    std::string out;
    EXPECT_EQ(RunChild({kTool, "--bogus"}, "", out), 2);
}

} // namespace
