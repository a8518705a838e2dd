#include "client/storage/XmlDocument.h"

// First cut: the interface compiles; the behaviour follows.
XmlDocument::XmlDocument()
{
    ParseText({});
}

bool XmlDocument::ParseText(std::string_view text)
{
    m_text.assign(text);
    m_parent = m_main = m_child = 0;
    m_diagnostic = text.empty() ? "Empty document" : "";
    return false;
}

bool XmlDocument::LoadFile(const std::string&)
{
    return false;
}
bool XmlDocument::SaveFile(const std::string&)
{
    return false;
}
void XmlDocument::RewindLevel()
{
    m_main = m_child = 0;
}
bool XmlDocument::FindNext(std::string_view)
{
    return false;
}
bool XmlDocument::FindNextChild(std::string_view)
{
    return false;
}
bool XmlDocument::Descend()
{
    return false;
}
bool XmlDocument::Ascend()
{
    return false;
}
std::string XmlDocument::ReadText(std::uint32_t) const
{
    return {};
}
bool XmlDocument::WriteText(std::uint32_t, std::string_view)
{
    return false;
}
std::string XmlDocument::ReadAttribute(std::uint32_t, std::string_view) const
{
    return {};
}
bool XmlDocument::WriteAttribute(std::uint32_t, std::string_view, std::string_view)
{
    return false;
}
bool XmlDocument::AddElement(std::string_view, std::string_view, int)
{
    return false;
}
bool XmlDocument::DeleteCurrent()
{
    return false;
}
bool XmlDocument::DeleteCurrentChild()
{
    return false;
}
std::string XmlDocument::Text() const
{
    return m_text;
}
std::size_t XmlDocument::TextLength() const
{
    return m_text.size();
}
std::string XmlDocument::TagName(std::uint32_t) const
{
    return {};
}
bool XmlDocument::AttributeAt(std::uint32_t, int, std::string&, std::string&) const
{
    return false;
}
std::uint32_t XmlDocument::RecordsInUse() const
{
    return 1;
}
XmlElementRecord XmlDocument::LogicalRecord(std::uint32_t) const
{
    return {};
}
std::uint32_t XmlDocument::FreeRecordHead() const
{
    return 0;
}
std::size_t XmlDocument::IndexBytes() const
{
    return 0;
}
std::size_t XmlDocument::TextBytes() const
{
    return m_text.capacity();
}
