// One element of a document read by TXML: its name, its text, its attributes in document order
// and the child elements it owns. Read-only for callers once the document is parsed; a tree is
// used by one thread at a time and lives as long as the TXML that built it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

struct TXMLAttrib {
    std::wstring Name;
    std::string Value; // 8-bit text in the system ANSI code page
    std::wstring Reserved; // left empty by the reader
};

class TXMLTag {
public:
    TXMLTag(std::wstring name, TXMLTag* parent, bool caseSensitive);
    TXMLTag(const TXMLTag&) = delete;
    TXMLTag& operator=(const TXMLTag&) = delete;

    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    [[nodiscard]] const std::string& Text() const noexcept { return FText; }
    [[nodiscard]] bool IsCData() const noexcept { return FIsCData; }
    [[nodiscard]] TXMLTag* Parent() const noexcept { return FParent; }

    [[nodiscard]] int TagCount() const noexcept { return static_cast<int>(FChildren.size()); }
    // The child at `index`, or nullptr when out of range.
    [[nodiscard]] TXMLTag* Tag(int index) const noexcept;
    // The first direct child with that name (case ignored unless the document asked otherwise).
    [[nodiscard]] TXMLTag* TagByName(std::wstring_view name) const;

    [[nodiscard]] int AttribCount() const noexcept { return static_cast<int>(FAttribs.size()); }
    [[nodiscard]] const TXMLAttrib& Attrib(int index) const { return FAttribs.at(static_cast<size_t>(index)); }
    // Index of the first attribute with that name, or -1.
    [[nodiscard]] int AttribIDByName(std::wstring_view name) const;
    // Value of the first attribute with that name, or empty text.
    [[nodiscard]] std::string AttribValue(std::wstring_view name) const;

    // Lookups that accept a missing element, so that chains like
    // TextOf(root.TagByName(L"a")->...) are written as TextOf(TagByName(...)) without checks.
    [[nodiscard]] static std::string TextOf(const TXMLTag* tag) { return tag ? tag->FText : std::string(); }
    [[nodiscard]] static std::string AttribValueOf(const TXMLTag* tag, std::wstring_view name) {
        return tag ? tag->AttribValue(name) : std::string();
    }
    [[nodiscard]] static TXMLTag* TagByNameOf(const TXMLTag* tag, std::wstring_view name) {
        return tag ? tag->TagByName(name) : nullptr;
    }

    // Building, used by the reader.
    TXMLTag& AddTag(std::wstring name);
    void AddAttrib(TXMLAttrib attrib) { FAttribs.push_back(std::move(attrib)); }
    void SetText(std::string text) { FText = std::move(text); }
    void SetCData(std::string text) {
        FText = std::move(text);
        FIsCData = true;
    }

private:
    [[nodiscard]] bool SameName(std::wstring_view a, std::wstring_view b) const;

    std::wstring FName;
    std::string FText;
    TXMLTag* FParent;
    bool FCaseSensitive;
    bool FIsCData = false;
    std::vector<TXMLAttrib> FAttribs;
    std::vector<std::unique_ptr<TXMLTag>> FChildren;
};

} // namespace qmo
