#include "UpdaterTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <openssl/evp.h>
#include <sstream>
#include <unistd.h>

std::string ClientName()
{
    return "Korvanel" + std::to_string(::getpid());
}

std::string ClientNameUpper()
{
    return "KORVANEL" + std::to_string(::getpid());
}

std::vector<int> StartedPids(const std::string& folder)
{
    std::vector<int> pids;
    std::istringstream in(ReadFile(folder + "started.log"));
    for (int pid; in >> pid;)
        pids.push_back(pid);
    return pids;
}

std::string Md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string ListText(const TestHttpServer& server, const std::string& version,
                     const std::vector<OfferedFile>& files, const std::string& clientName,
                     int reboot, const std::string& md5)
{
    std::string text =
        "[Version]\r\nVersion=" + version + "\r\n[SoftWare]\r\nSoftwareName=" + clientName +
        "\r\nReboot=" + std::to_string(reboot) +
        "\r\n[FilesNum]\r\nNum=" + std::to_string(files.size()) + "\r\n[UpdateFiles]\r\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        text +=
            "File" + std::to_string(i + 1) + "=" + server.Url("/files/" + files[i].name) + "\r\n";
    text += "[UpdateDirs]\r\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += "Dir" + std::to_string(i + 1) + "=" + files[i].dir + "\r\n";
    text += "[MD5]\r\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (md5 == "-")
            continue;
        text += "MD5" + std::to_string(i + 1) + "=" +
                (md5.empty() ? Md5Hex(files[i].content) : md5) + "\r\n";
    }
    return text;
}

UpdateScene::UpdateScene() : m_server(m_root.Path())
{
    std::filesystem::create_directories(m_root.Path() + "files");
    WriteFile(m_program.Path() + "UpdateConfig.ini", "[Version]\r\nVersion=1.3\r\n[URL]\r\nURL=" +
                                                         m_server.Url("/UpdateList.ini") + "\r\n");
}

void UpdateScene::Offer(const std::vector<OfferedFile>& files, const std::string& clientName,
                        int reboot, const std::string& md5, const std::string& version)
{
    for (const OfferedFile& file : files)
        WriteFile(m_root.Path() + "files/" + file.name, file.content);
    WriteFile(m_root.Path() + "UpdateList.ini",
              ListText(m_server, version, files, clientName, reboot, md5));
}

std::vector<std::string> UpdateScene::ProgramFiles() const
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_program.Path()))
        names.push_back(std::filesystem::relative(entry.path(), m_program.Path()).string());
    std::sort(names.begin(), names.end());
    return names;
}
