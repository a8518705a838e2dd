#pragma once

#include "client/storage/XmlElementRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class XmlDocument;

// The client's own XML reader and writer. The document is held as its text,
// exactly as read or built, plus an index of its elements; every edit splices
// the text in place and patches the index, so that whatever is not edited is
// written back byte for byte. Navigation is by a cursor of three positions
// (parent, main, child).
//
// All texts are CP936 byte strings; an empty name matches any element.
// Nothing throws; failures are false or an empty string. One object must be
// used by one thread at a time.
class CXmlDoc
{
public:
    // Options of the element-adding worker that AppendElement,
    // InsertElement and AppendChildElement share.
    enum AddOptions : int
    {
        kAddInsertBefore = 1, // before the main (or child) element, or at the start of the level
        kAddAsChild = 2,      // as a child of the main element, at the child position
    };

    // The element WriteText writes.
    enum class Position
    {
        Main,
        Child,
    };

    // An empty document: only the document record, diagnostic "Empty document".
    CXmlDoc();
    ~CXmlDoc();
    // A moved-from document may only be assigned to or destroyed.
    CXmlDoc(CXmlDoc&& other) noexcept;
    CXmlDoc& operator=(CXmlDoc&& other) noexcept;
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    // Replaces the text, rebuilds the index and clears the cursor. True when
    // the text is well-formed; the index is usable either way.
    bool ParseText(std::string_view text = {});
    // Reads and parses a file (UTF-8 files, and files without a declaration,
    // are converted to CP936). False when it cannot be read, leaving the
    // document as it was, or when the text is not well-formed.
    bool LoadFile(const std::string& path);
    // Replaces the file with the document text as a whole (converted back to
    // UTF-8 when the declaration asks for it). False when not every byte was
    // written; the old file is then left intact. Document and cursor unchanged.
    bool SaveFile(const std::string& path) const;

    // Cursor. RewindLevel keeps the parent and clears main and child.
    void RewindLevel();
    bool FindNext(std::string_view name = {});
    bool FindNextChild(std::string_view name = {});
    bool Descend();
    bool Ascend();

    // Text content of the main / child element, unescaped; "" when it has
    // child elements or no content.
    std::string ReadText() const;
    std::string ReadChildText() const;
    // Replaces the whole content of the main (or child) element. False when
    // there is no such element or it has child elements.
    bool WriteText(std::string_view value, Position at = Position::Main);
    bool WriteText(int value, Position at = Position::Main);

    // Attribute of the main / child element, unescaped; "" when absent.
    std::string ReadAttribute(std::string_view name) const;
    std::string ReadChildAttribute(std::string_view name) const;
    // The same into `value`, reusing its buffer, so that reading many values
    // into one string allocates nothing; false (and `value` empty) when
    // absent.
    bool ReadAttribute(std::string_view name, std::string& value) const;
    bool ReadChildAttribute(std::string_view name, std::string& value) const;
    // Sets (or adds) an attribute of the main element. False without one.
    bool WriteAttribute(std::string_view name, std::string_view value);
    bool WriteAttribute(std::string_view name, int value);

    // New element after the main element (end of the level without one); it
    // becomes the main element. `options` are AddOptions.
    bool AppendElement(std::string_view name, std::string_view value = {}, int options = 0);
    bool AppendElement(std::string_view name, int value, int options = 0);
    // As AppendElement, but before the main element (start of the level).
    bool InsertElement(std::string_view name, std::string_view value = {}, int options = 0);
    // New child of the main element after the child position (end of the
    // children without one); it becomes the child element. False without a
    // main element.
    bool AppendChildElement(std::string_view name, std::string_view value = {}, int options = 0);
    // Removes the main element; main moves to its previous sibling.
    bool DeleteCurrent();
    // Removes the child element; child moves to its previous sibling.
    bool DeleteCurrentChild();

    // Set by LoadFile, SaveFile and ParseText; never shown to the user.
    const std::string& GetDiagnostic() const;
    // The whole document text.
    std::string GetText() const;
    std::size_t GetTextLength() const;

    // Tag names of the main / child element ("" without one).
    std::string GetTagName() const;
    std::string GetChildTagName() const;
    // The index-th attribute (from 0) of the main element in text order;
    // false past the last one. The value is unescaped.
    bool GetAttributeAt(int index, std::string& name, std::string& value) const;

    // Cursor positions (record numbers, 0 = none) and the node kind (1 when
    // there is a main element).
    std::uint32_t GetParentPos() const;
    std::uint32_t GetMainPos() const;
    std::uint32_t GetChildPos() const;
    int GetNodeKind() const;

    // The index, for inspection: records handed out since the last parse
    // (the document record included), one record with its start as an
    // offset into GetText(), and the head of the free-record chain.
    std::uint32_t GetRecordsInUse() const;
    XmlElementRecord GetRecord(std::uint32_t record) const;
    std::uint32_t GetFreeRecordHead() const;

    // Bytes held: the index blocks with their table, and the text buffer.
    std::size_t GetIndexBytes() const;
    std::size_t GetTextBytes() const;

private:
    std::unique_ptr<XmlDocument> m_doc;
};
