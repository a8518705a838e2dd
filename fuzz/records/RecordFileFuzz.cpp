// A month file of arbitrary bytes read both ways: the packed entries that
// the record query keeps hold the entries the eager reader gives, with the
// same status. And the top entry read with a check of the rest: by a file
// object that keeps what it checked of earlier inputs, as the connection's
// closes do, with the status and entry a fresh object gives.
#include "client/records/RecordFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One file of this process's own, rewritten for every input.
const std::string& InputPath()
{
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "record-file-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        return pattern;
    }();
    return path;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = InputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    records::RecordFile eager;
    const records::RecordFile::Status status = eager.Load(path);
    records::RecordFile reader;
    records::PackedEntries packed;
    if (reader.LoadPacked(path, packed) != status)
        Fail("the packed reader gave another status");
    if (!reader.Entries().empty())
        Fail("the packed reader left entries in its file");
    if (packed.entries.size() != eager.Entries().size())
        Fail("the packed reader gave another number of entries");
    for (std::size_t i = 0; i < packed.entries.size(); ++i) {
        if (packed.entries[i].Entry(packed.texts) != eager.Entries()[i])
            Fail("a packed entry differs from the eager reader's");
    }
    static records::RecordFile checker;
    records::RecordFile fresh;
    if (checker.LoadTop(path) != fresh.LoadTop(path))
        Fail("a checked top read gave another status after earlier inputs");
    if (checker.Entries() != fresh.Entries())
        Fail("a checked top read gave another entry after earlier inputs");
    return 0;
}
