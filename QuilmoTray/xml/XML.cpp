/*
 * Builds a TXMLTag tree below an unnamed root from a byte string by recursive descent.
 * LoadFromString keeps the source and calls Parse, which resets the errors and the cursor and
 * starts ParseContent on a new root. ParseContent recurses once per child element, and
 * ParseAttributes reads each start tag; all three share FSource and the cursor FPos. Mismatched
 * end tags and excess depth are collected in FErrors. Anything thrown is caught in Parse and
 * becomes one generic error, keeping the part of the tree already built.
 */
#include "xml/XML.h"

#include "sysutil/TextUtils.h"
#include "xml/XMLCodePage.h"
#include "xml/XMLEntities.h"

namespace qmo {

namespace {

// The size test comes first, so compare never reads past the end. Callers pass a pos below
// s.size().
bool StartsAt(const std::string& s, size_t pos, std::string_view prefix) {
    return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

} // namespace

// A root exists before any load, so the tree can be read at any time.
TXML::TXML(bool caseSensitive)
    : FCaseSensitive(caseSensitive), FRoot(std::make_unique<TXMLTag>(std::wstring(), nullptr, caseSensitive)) {}

void TXML::LoadFromString(std::string text) {
    FSource = std::move(text);
    Parse();
}

void TXML::Parse() {
    FErrors.clear();
    FPos = 0;
    try {
        // A new root on each parse discards the tree of any earlier load.
        FRoot = std::make_unique<TXMLTag>(std::wstring(), nullptr, FCaseSensitive);
        ParseContent(*FRoot, 0);
    } catch (...) {
        try {
            FErrors.push_back(L"Parser: Unknown Exception");
        } catch (...) {
        }
    }
}

// Reads the content of `tag` up to and including its end tag (for the root, to the end of the
// text). Every "level ends" on running out of text leaves FPos at the end, so that the enclosing
// levels end as well.
void TXML::ParseContent(TXMLTag& tag, int depth) {
    const std::string& s = FSource;
    const size_t len = s.size();
    while (FPos < len) {
        // Text up to the next markup. Comments are left out of the element's text.
        std::string text;
        size_t start = FPos;
        bool markup = false;
        while (FPos < len) {
            if (s[FPos] != '<') {
                ++FPos;
                continue;
            }
            if (StartsAt(s, FPos, "<![CDATA[")) {
                text.append(s, start, FPos - start);
                // 9 is the length of "<![CDATA[". The section's content goes to SetCData, not into
                // the element's text.
                const size_t open = FPos + 9;
                const size_t close = s.find("]]>", open);
                if (close == std::string::npos) return EndOfText();
                tag.SetCData(s.substr(open, close - open));
                FPos = start = close + 3;
            } else if (StartsAt(s, FPos, "<!--")) {
                text.append(s, start, FPos - start);
                const size_t close = s.find("-->", FPos + 4);
                if (close == std::string::npos) return EndOfText();
                // Scanning resumes after "-->", so the comment's characters never reach the text.
                FPos = start = close + 3;
            } else {
                markup = true;
                break;
            }
        }
        // The text ran out without markup, so this level and every enclosing one end.
        if (!markup) return;
        // Only the text before the first child counts.
        if (tag.Text().empty() && tag.TagCount() == 0) {
            text.append(s, start, FPos - start);
            tag.SetText(TrimBlanks(DecodeEntities(text)));
        }

        ++FPos; // "<"
        if (FPos >= len) return;
        // "<!" and "<?" constructs become children, but their content is never parsed (see the
        // continue below).
        const bool declaration = s[FPos] == '!' || s[FPos] == '?';
        const bool endTag = s[FPos] == '/';
        if (declaration || endTag) ++FPos;

        // The name ends at CR, space, '/' or '>'. For "<a/>" the name is "a" and FPos stops at
        // '/'.
        const size_t nameEnd = s.find_first_of("\r />", FPos);
        if (nameEnd == std::string::npos) return EndOfText();
        std::wstring name = XMLWiden(std::string_view(s).substr(FPos, nameEnd - FPos));
        FPos = nameEnd;
        while (FPos < len && (s[FPos] == '\r' || s[FPos] == '\n')) ++FPos;

        if (endTag) {
            // Skips the '>'. A mismatched name is recorded, but the level still ends.
            if (FPos < len) ++FPos; // ">"
            if (name != tag.Name())
                FErrors.push_back(L"Invalid End Tag \"" + name + L"\" shoud be \"" + tag.Name() + L"\"");
            return;
        }

        TXMLTag& child = tag.AddTag(std::move(name));
        bool empty = false;
        if (!ParseAttributes(child, empty)) return EndOfText();
        if (empty || declaration) continue;
        // MaxDepth bounds the recursion on deeply nested input.
        if (depth + 1 > MaxDepth) {
            FErrors.push_back(L"Parser: Nesting Too Deep");
            return EndOfText();
        }
        ParseContent(child, depth + 1);
    }
}

// Attributes up to and including the ">" of a start tag. Only double quotes delimit values.
// False when the text ends first.
bool TXML::ParseAttributes(TXMLTag& tag, bool& empty) {
    const std::string& s = FSource;
    const size_t len = s.size();
    for (;;) {
        while (FPos < len && (s[FPos] == '\t' || s[FPos] == '\n' || s[FPos] == '\r' || s[FPos] == ' ')) ++FPos;
        if (FPos >= len) return false;

        const size_t start = FPos;
        size_t nameEnd = std::string::npos;
        for (; FPos < len; ++FPos) {
            const char c = s[FPos];
            // A '/' anywhere before '=' or '>' marks the tag as empty, as in "<br/>".
            if (c == '/') empty = true;
            if (c == '/' || c == ' ' || c == '=' || c == '>')
                if (nameEnd == std::string::npos) nameEnd = FPos;
            if (c == '=' || c == '>') break;
        }
        if (FPos >= len) return false;
        // No attribute remains, so the start tag ends here.
        if (s[FPos] == '>') {
            ++FPos;
            return true;
        }

        // The value runs from the next double quote to the one after it. Single quotes are not
        // recognised.
        const size_t open = s.find('"', FPos);
        if (open == std::string::npos) return false;
        const size_t close = s.find('"', open + 1);
        if (close == std::string::npos) return false;
        FPos = close + 1;
        tag.AddAttrib({XMLWiden(DecodeEntities(std::string_view(s).substr(start, nameEnd - start))),
                       DecodeEntities(std::string_view(s).substr(open + 1, close - open - 1)),
                       {}});
    }
}

} // namespace qmo
