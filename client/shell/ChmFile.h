#pragma once

#include <memory>
#include <string>

struct chmFile;

// A compiled help file read with libchm: its pages by path and its default
// topic.
class ChmFile
{
public:
    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    // The page `path` ("/index.html"); false when it is not in the file.
    bool Read(const std::string& path, std::string& bytes) const;
    // The default topic from the file's system data ("/index.html" when
    // it names none).
    std::string DefaultTopic() const;

private:
    struct Closer
    {
        void operator()(chmFile* f) const;
    };
    std::unique_ptr<chmFile, Closer> m_file;
};
