#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

// A record folder of 120 month files (2015-01 .. 2024-12) of 1,000 closed
// connections each, in the client's layout, made once per process and
// removed at its end; and pugixml loading the same files, the reference.
namespace recordbench {

constexpr int kFiles = 120;
constexpr int kEntries = 1000;
constexpr std::size_t kRows = static_cast<std::size_t>(kFiles) * kEntries;

class MonthFiles
{
public:
    MonthFiles()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-query-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_folder = pattern + "/";
        for (int f = 0; f < kFiles; ++f)
            WriteMonth(2015 + f / 12, 1 + f % 12);
    }
    ~MonthFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static MonthFiles& Get()
    {
        static MonthFiles files;
        return files;
    }

    const std::string& Folder() const { return m_folder; }

    void PugixmlLoad() const
    {
        for (const std::string& path : m_paths) {
            pugi::xml_document document;
            if (!document.load_file(path.c_str()))
                std::abort();
            benchmark::DoNotOptimize(document.first_child());
        }
    }

private:
    void WriteMonth(int year, int month)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%04d-%02d", year, month);
        std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
        for (int i = 0; i < kEntries; ++i) {
            char line[400];
            std::snprintf(line, sizeof line,
                          "<ITEM user=\"user%d\" start_time=\"%s-%02d %02d:%02d:10\" "
                          "end_time=\"%s-%02d %02d:%02d:50\" ip=\"10.64.0.%d\" "
                          "error_code=\"normal\" send=\"%d\" recv=\"%d\"/>\r\n",
                          i % 37, name, 1 + i % 28, i % 24, i % 60, name, 1 + i % 28, (i + 1) % 24,
                          i % 60, 2 + i % 200, 1000 + i, 50000 + i);
            text += line;
        }
        text += "</record>\r\n";
        const std::string path = m_folder + name + ".xml";
        m_paths.push_back(path);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            std::abort();
        std::fclose(file);
    }

    std::string m_folder;
    std::vector<std::string> m_paths;
};

} // namespace recordbench
