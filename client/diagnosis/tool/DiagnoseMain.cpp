// korvanel-diagnose - the broadband diagnosis on the command line, for
// support staff and scripts: link states, result text, messages and the rows
// of every detail page with the access concentrators that answered, as text
// or as JSON.

#include "client/diagnosis/BroadbandProbe.h"
#include "client/diagnosis/DiagnosisReport.h"
#include "client/diagnosis/PppoeProbeProgram.h"
#include "client/diagnosis/SystemDiagnosisInputs.h"
#include "platform/system/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Keeps the messages of the run for the report instead of showing them.
class CollectedMessages : public sys::IMessageBox
{
public:
    std::vector<std::string> texts;
    sys::MbAnswer Show(const std::string& text, const std::string&, sys::MbIcon,
                       sys::MbButtons) override
    {
        texts.push_back(text);
        return sys::MbAnswer::Ok;
    }
};

void Usage(std::FILE* out)
{
    std::fputs("usage: korvanel-diagnose [--json] [--sys-root DIR] [--pci-ids FILE]\n"
               "                         [--no-concentrators] [--timeout MS]\n"
               "  --json          one JSON object instead of text\n"
               "  --no-concentrators  do not ask the line for access concentrators\n"
               "  --timeout MS    wait this long for access concentrators (default 3000)\n"
               "  --sys-root DIR  read DIR/bus/pci/devices and DIR/class/net instead of /sys\n"
               "  --pci-ids FILE  name cards from FILE only\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    bool json = false;
    bool concentrators = true;
    int timeout = 0;
    diagnosis::SystemPaths paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--sys-root" && i + 1 < argc) {
            const std::string root = argv[++i];
            paths.pciDevices = root + "/bus/pci/devices";
            paths.classNet = root + "/class/net";
        } else if (arg == "--no-concentrators") {
            concentrators = false;
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeout = std::atoi(argv[++i]);
        } else if (arg == "--pci-ids" && i + 1 < argc) {
            paths.pciIds = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    diagnosis::SystemDiagnosisInputs inputs(ras::Ras(), paths);
    CollectedMessages messages;
    diagnosis::DiagnosisFindings findings;
    diagnosis::BroadbandProbe(inputs, messages, std::cout).Run(findings);
    if (concentrators) {
        diagnosis::PppoeProbeProgram probe(diagnosis::ProbeTimeout(timeout));
        diagnosis::ApplyConcentrators(probe.Probe({}), findings);
    }
    const std::string report = json ? diagnosis::ReportJson(findings, messages.texts)
                                    : diagnosis::ReportText(findings, messages.texts);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
