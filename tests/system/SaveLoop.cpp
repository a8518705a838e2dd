// Saves one kind of file over and over, alternating between two contents,
// until it is killed. "prepare" writes the starting content and copies of
// both contents into the reference folder, then ends.
//
//   save_loop config|record|line FOLDER REFS prepare|loop [named]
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

namespace {

struct Kind
{
    std::string file;               // the file saved, inside FOLDER
    std::function<void(bool)> save; // saves content A (false) or B (true)
    std::function<void()> fill = [] {
    }; // makes the file large, once
};

void CopyTo(const std::string& from, const std::string& to)
{
    std::string bytes;
    if (!sys::ReadWholeFile(from, bytes) || !sys::WriteFileAtomically(to, bytes))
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
    const bool prepare = std::string(argv[4]) == "prepare";
    sys::UseNamedTemporaryFilesForTesting(argc > 5 && std::string(argv[5]) == "named");
    sys::SetProgramFolderForTesting(folder);

    Kind job;
    std::unique_ptr<CConfigXml> config;
    std::unique_ptr<lined::LineEngine> line;
    CXmlDoc month;
    if (kind == "config") {
        config = std::make_unique<CConfigXml>();
        job.file = config->GetPath();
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
        job.save = [&](bool b) {
            line->SetDialDelay(std::chrono::milliseconds(b ? 5000 : 0));
        };
        job.fill = [&] {
            for (int i = 0; i < 400; ++i) {
                ras::RasEntry entry;
                entry.deviceType = "PPPoE";
                entry.deviceName = "eth0";
                line->SetEntryProperties("entry" + std::to_string(i), entry);
            }
        };
    } else {
        return 2;
    }

    if (prepare) {
        job.fill();
        job.save(true);
        CopyTo(job.file, refs + "B");
        job.save(false);
        CopyTo(job.file, refs + "A");
        return 0;
    }
    ::fcntl(3, F_SETFL, O_NONBLOCK); // a full pipe never holds a save up
    Tell('r');
    for (bool b = true;; b = !b) {
        job.save(b);
        Tell('s');
    }
}
