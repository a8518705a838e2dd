#pragma once

#include "client/storage/XmlElementRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The implementation behind CXmlDoc (see there for the contract).
class XmlDocument
{
public:
    XmlDocument();

    bool ParseText(std::string_view text);
    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);

    void RewindLevel();
    bool FindNext(std::string_view name);
    bool FindNextChild(std::string_view name);
    bool Descend();
    bool Ascend();

    std::string ReadText(std::uint32_t record) const;
    bool WriteText(std::uint32_t record, std::string_view value);
    std::string ReadAttribute(std::uint32_t record, std::string_view name) const;
    bool WriteAttribute(std::uint32_t record, std::string_view name, std::string_view value);
    bool AddElement(std::string_view name, std::string_view value, int options);
    bool DeleteCurrent();
    bool DeleteCurrentChild();

    const std::string& Diagnostic() const { return m_diagnostic; }
    std::string Text() const;
    std::size_t TextLength() const;
    std::string TagName(std::uint32_t record) const;
    bool AttributeAt(std::uint32_t record, int index, std::string& name, std::string& value) const;

    std::uint32_t ParentPos() const { return m_parent; }
    std::uint32_t MainPos() const { return m_main; }
    std::uint32_t ChildPos() const { return m_child; }

    std::uint32_t RecordsInUse() const;
    XmlElementRecord LogicalRecord(std::uint32_t record) const;
    std::uint32_t FreeRecordHead() const;
    std::size_t IndexBytes() const;
    std::size_t TextBytes() const;

private:
    std::string m_text;
    std::string m_diagnostic;
    std::uint32_t m_parent = 0;
    std::uint32_t m_main = 0;
    std::uint32_t m_child = 0;
};
