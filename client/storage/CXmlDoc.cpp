#include "client/storage/CXmlDoc.h"

#include "client/storage/XmlDocument.h"

#include <cstdio>

namespace {

std::string FormatInt(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

} // namespace

CXmlDoc::CXmlDoc() : m_doc(std::make_unique<XmlDocument>()) {}
CXmlDoc::~CXmlDoc() = default;
CXmlDoc::CXmlDoc(CXmlDoc&& other) noexcept = default;
CXmlDoc& CXmlDoc::operator=(CXmlDoc&& other) noexcept = default;

bool CXmlDoc::ParseText(std::string_view text)
{
    return m_doc->ParseText(text);
}

bool CXmlDoc::LoadFile(const std::string& path)
{
    return m_doc->LoadFile(path);
}

bool CXmlDoc::SaveFile(const std::string& path) const
{
    return m_doc->SaveFile(path);
}

void CXmlDoc::RewindLevel()
{
    m_doc->RewindLevel();
}

bool CXmlDoc::FindNext(std::string_view name)
{
    return m_doc->FindNext(name);
}

bool CXmlDoc::FindNextChild(std::string_view name)
{
    return m_doc->FindNextChild(name);
}

bool CXmlDoc::Descend()
{
    return m_doc->Descend();
}

bool CXmlDoc::Ascend()
{
    return m_doc->Ascend();
}

std::string CXmlDoc::ReadText() const
{
    return m_doc->ReadText(m_doc->MainPos());
}

std::string CXmlDoc::ReadChildText() const
{
    return m_doc->ReadText(m_doc->ChildPos());
}

bool CXmlDoc::WriteText(std::string_view value, Position at)
{
    return m_doc->WriteText(at == Position::Main ? m_doc->MainPos() : m_doc->ChildPos(), value);
}

bool CXmlDoc::WriteText(int value, Position at)
{
    return WriteText(FormatInt(value), at);
}

std::string CXmlDoc::ReadAttribute(std::string_view name) const
{
    return m_doc->ReadAttribute(m_doc->MainPos(), name);
}

std::string CXmlDoc::ReadChildAttribute(std::string_view name) const
{
    return m_doc->ReadAttribute(m_doc->ChildPos(), name);
}

bool CXmlDoc::ReadAttribute(std::string_view name, std::string& value) const
{
    return m_doc->ReadAttribute(m_doc->MainPos(), name, value);
}

bool CXmlDoc::ReadChildAttribute(std::string_view name, std::string& value) const
{
    return m_doc->ReadAttribute(m_doc->ChildPos(), name, value);
}

bool CXmlDoc::WriteAttribute(std::string_view name, std::string_view value)
{
    return m_doc->WriteAttribute(m_doc->MainPos(), name, value);
}

bool CXmlDoc::WriteAttribute(std::string_view name, int value)
{
    return WriteAttribute(name, FormatInt(value));
}

bool CXmlDoc::AppendElement(std::string_view name, std::string_view value, int options)
{
    return m_doc->AddElement(name, value, options);
}

bool CXmlDoc::AppendElement(std::string_view name, int value, int options)
{
    return AppendElement(name, FormatInt(value), options);
}

bool CXmlDoc::InsertElement(std::string_view name, std::string_view value, int options)
{
    return m_doc->AddElement(name, value, options | kAddInsertBefore);
}

bool CXmlDoc::AppendChildElement(std::string_view name, std::string_view value, int options)
{
    return m_doc->AddElement(name, value, options | kAddAsChild);
}

bool CXmlDoc::DeleteCurrent()
{
    return m_doc->DeleteCurrent();
}

bool CXmlDoc::DeleteCurrentChild()
{
    return m_doc->DeleteCurrentChild();
}

const std::string& CXmlDoc::GetDiagnostic() const
{
    return m_doc->Diagnostic();
}

std::string CXmlDoc::GetText() const
{
    return m_doc->Text();
}

std::size_t CXmlDoc::GetTextLength() const
{
    return m_doc->TextLength();
}

std::string CXmlDoc::GetTagName() const
{
    return m_doc->TagName(m_doc->MainPos());
}

std::string CXmlDoc::GetChildTagName() const
{
    return m_doc->TagName(m_doc->ChildPos());
}

bool CXmlDoc::GetAttributeAt(int index, std::string& name, std::string& value) const
{
    return m_doc->AttributeAt(m_doc->MainPos(), index, name, value);
}

std::uint32_t CXmlDoc::GetParentPos() const
{
    return m_doc->ParentPos();
}

std::uint32_t CXmlDoc::GetMainPos() const
{
    return m_doc->MainPos();
}

std::uint32_t CXmlDoc::GetChildPos() const
{
    return m_doc->ChildPos();
}

int CXmlDoc::GetNodeKind() const
{
    return m_doc->MainPos() != 0 ? 1 : 0;
}

std::uint32_t CXmlDoc::GetRecordsInUse() const
{
    return m_doc->RecordsInUse();
}

XmlElementRecord CXmlDoc::GetRecord(std::uint32_t record) const
{
    return m_doc->LogicalRecord(record);
}

std::uint32_t CXmlDoc::GetFreeRecordHead() const
{
    return m_doc->FreeRecordHead();
}

std::size_t CXmlDoc::GetIndexBytes() const
{
    return m_doc->IndexBytes();
}

std::size_t CXmlDoc::GetTextBytes() const
{
    return m_doc->TextBytes();
}
