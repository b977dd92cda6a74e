// A small, forgiving reader for the report server's replies: 8-bit text in, a tree of TXMLTag
// out. It knows the five named entities and short numeric references, skips comments, keeps
// CDATA text and never rejects a document: problems become lines in Errors() and the elements
// read so far stay. Pure C++ over byte strings; only the widening of names touches the system.
//
// One document at a time; LoadFromString replaces the tree. Used by one thread at a time; the
// tree lives as long as this object (or until the next LoadFromString).
#pragma once

#include "xml/XMLTag.h"

#include <memory>
#include <string>
#include <vector>

namespace qmo {

class TXML {
public:
    // Deeper nesting ends the parse with an error line: each level is one frame of recursion,
    // and a hostile reply must not exhaust the stack of the worker thread that reads it.
    static constexpr int MaxDepth = 256;

    explicit TXML(bool caseSensitive = false);
    TXML(const TXML&) = delete;
    TXML& operator=(const TXML&) = delete;

    void LoadFromString(std::string text);
    // Parses Source() again into a fresh tree; never throws.
    void Parse();

    [[nodiscard]] TXMLTag& Root() noexcept { return *FRoot; }
    [[nodiscard]] const TXMLTag& Root() const noexcept { return *FRoot; }
    [[nodiscard]] const std::vector<std::wstring>& Errors() const noexcept { return FErrors; }
    [[nodiscard]] const std::string& Source() const noexcept { return FSource; }
    // 1-based index of the next character the reader would examine.
    [[nodiscard]] int Position() const noexcept { return static_cast<int>(FPos) + 1; }

private:
    void ParseContent(TXMLTag& tag, int depth);
    bool ParseAttributes(TXMLTag& tag, bool& empty);
    void EndOfText() noexcept { FPos = FSource.size(); }

    bool FCaseSensitive;
    std::string FSource;
    size_t FPos = 0;
    std::unique_ptr<TXMLTag> FRoot;
    std::vector<std::wstring> FErrors;
};

} // namespace qmo
