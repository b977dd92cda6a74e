// The version resource of a file: the block is read once when the object is made and queried
// afterwards. Used by one thread; lives as long as its user needs it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qmo {

class TFileVersion {
public:
    explicit TFileVersion(const std::wstring& fileName);

    [[nodiscard]] const std::wstring& FileName() const noexcept { return FFileName; }
    // True when the file has a version resource and it could be read.
    [[nodiscard]] bool Valid() const noexcept { return FValid; }

    // The string `name` of the string table named by the block's first translation; when that
    // table lacks it, of the block's first string table. Empty when neither has it.
    [[nodiscard]] std::wstring StringValue(const std::wstring& name) const;

private:
    [[nodiscard]] std::wstring Translation() const;
    [[nodiscard]] std::wstring FirstStringTableKey() const;
    [[nodiscard]] bool Query(const std::wstring& table, const std::wstring& name, std::wstring& value) const;

    std::wstring FFileName;
    std::vector<BYTE> FBlock;
    bool FValid = false;
};

// The "FileVersion" text of the file's version resource, or empty text.
[[nodiscard]] std::wstring GetFileVersionText(const std::wstring& path);

} // namespace qmo
