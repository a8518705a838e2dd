// Saves one kind of file over and over, alternating between two contents,
// until it is killed. "prepare" writes the starting content and what each
// content shows into the reference folder (A and B), then ends; "show"
// writes what the folder's file shows now into REFS/shown. A file shows its
// bytes; the line state shows what an engine loads from it and its journal.
//
//   save_loop config|record|line FOLDER REFS prepare|loop|show [named]
//
// In a loop, descriptor 3 (when open) gets one byte as the first save is
// about to start and one after each completed save.

#include "client/storage/CConfigXml.h"
#include "client/storage/CXmlDoc.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ProgramFolder.h"
#include "services/LineEngine.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Kind
{
    std::string file;               // the file saved, inside FOLDER
    std::function<void(bool)> save; // saves content A (false) or B (true)
    std::function<void()> fill = [] {
    };                                 // makes the file large, once
    std::function<std::string()> show; // what the saved content shows
};

std::string Bytes(const std::string& path)
{
    std::string bytes;
    if (!sys::ReadWholeFile(path, bytes))
        std::exit(3);
    return bytes;
}

// What a line engine keeps across restarts, as text.
std::string Kept(lined::LineEngine& engine)
{
    const ras::LineSnapshot s = engine.Snapshot();
    std::string text = std::to_string(s.dialDelayMs) + ' ' + std::to_string(s.hangUpDelayMs) + ' ' +
                       std::to_string(s.trafficRate) + ' ' + std::to_string(s.echoIntervalMs) +
                       ' ' + std::to_string(s.echoFailures) + '\n';
    for (const auto& d : s.devices)
        text += "device " + d.deviceType + '|' + d.deviceName + '\n';
    for (const auto& e : s.entries)
        text += "entry " + e.name + '|' + e.properties.deviceType + '|' + e.properties.deviceName +
                '\n';
    for (const auto& a : s.accounts)
        text += "account " + a + '\n';
    return text;
}

// 64 devices with long names: a change of them is a long journal line that
// a kill can cut, and a few of them outgrow the journal, so the book is
// rewritten often.
std::vector<ras::RasDevInfo> ManyDevices(char mark)
{
    std::vector<ras::RasDevInfo> devices;
    for (int i = 0; i < 64; ++i)
        devices.push_back({"pppoe", "adapter " + std::to_string(i) + ' ' + std::string(100, mark)});
    return devices;
}

void WriteTo(const std::string& path, const std::string& bytes)
{
    if (!sys::WriteFileAtomically(path, bytes))
        std::exit(3);
}

std::string MonthText(bool second)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
    for (int i = 0; i < 400; ++i)
        text += "<ITEM user=\"user" + std::to_string(i) +
                "\" start_time=\"2024-03-05 08:07:09\" end_time=\"" +
                (second && i == 0 ? std::string() : std::string("2024-03-05 09:00:00")) +
                "\" ip=\"10.64.0.2\" error_code=\"\" send=\"1234\" recv=\"56789\"/>\r\n";
    return text + "</record>\r\n";
}

void Tell(char what)
{
    if (::write(3, &what, 1) < 0) {
        // No one is listening.
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const std::string kind = argv[1];
    const std::string folder = std::string(argv[2]) + "/";
    const std::string refs = std::string(argv[3]) + "/";
    const std::string mode = argv[4];
    sys::UseNamedTemporaryFilesForTesting(argc > 5 && std::string(argv[5]) == "named");
    sys::SetProgramFolderForTesting(folder);

    Kind job;
    std::unique_ptr<CConfigXml> config;
    std::unique_ptr<lined::LineEngine> line;
    CXmlDoc month;
    if (kind == "config") {
        config = std::make_unique<CConfigXml>();
        job.file = config->GetPath();
        job.show = [&] {
            return Bytes(job.file);
        };
        job.save = [&](bool b) {
            config->SetAutoUpdate(!b);
        };
        job.fill = [&] {
            for (int i = 0; i < 300; ++i)
                config->SaveUser("user" + std::to_string(i), "", "user" + std::to_string(i));
        };
    } else if (kind == "record") {
        std::filesystem::create_directories(folder + "data/record");
        job.file = folder + "data/record/2024-03.xml";
        job.show = [&] {
            return Bytes(job.file);
        };
        const std::string a = MonthText(false);
        const std::string b = MonthText(true);
        job.save = [&, a, b](bool second) {
            month.ParseText(second ? b : a);
            if (!month.SaveFile(job.file))
                std::exit(3);
        };
    } else if (kind == "line") {
        job.file = folder + "line.state";
        line = std::make_unique<lined::LineEngine>(job.file);
        const auto a = ManyDevices('a');
        const auto b = ManyDevices('b');
        job.save = [&, a, b](bool second) {
            if (line->SetDevices(second ? b : a) != ras::kSuccess)
                std::exit(3);
        };
        job.fill = [&] {
            for (int i = 0; i < 400; ++i) {
                ras::RasEntry entry;
                entry.deviceType = "PPPoE";
                entry.deviceName = "eth0";
                line->SetEntryProperties("entry" + std::to_string(i), entry);
            }
        };
        job.show = [&] {
            lined::LineEngine loaded(job.file);
            return Kept(loaded);
        };
    } else {
        return 2;
    }

    if (mode == "show") {
        WriteTo(refs + "shown", job.show());
        return 0;
    }
    if (mode == "prepare") {
        job.fill();
        job.save(true);
        WriteTo(refs + "B", job.show());
        job.save(false);
        WriteTo(refs + "A", job.show());
        return 0;
    }
    ::fcntl(3, F_SETFL, O_NONBLOCK); // a full pipe never holds a save up
    Tell('r');
    for (bool b = true;; b = !b) {
        job.save(b);
        Tell('s');
    }
}
