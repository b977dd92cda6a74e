// Packs the name/value pairs of a usage report into one opaque URL-safe text: a checksummed plain
// text, scrambled with a fixed 256-byte table and written in Base64 with "-", "_" and "@".
// The scrambling only keeps the pairs from being read at a glance; anyone holding the program
// holds the table, so nothing secret may go into a report. tools/report-decode reverses it.
//
// Pure C++ without Windows headers. One object per report, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qmo {

class TCryptURL {
public:
    using TKeyTable = std::array<std::uint8_t, 256>;
    static const TKeyTable KeyTable;

    // With `useKey` false the table is all zeros and the scrambling leaves the bytes as they are.
    explicit TCryptURL(bool useKey = true);

    // Upper-cases the name; replaces the value of an existing pair in place, else appends.
    void AddParam(std::wstring_view name, std::wstring_view value);
    // The encoded pairs. Adds the pair "RANDOMIZER" (the millisecond tick count) first, so two
    // builds of the same pairs differ.
    [[nodiscard]] std::wstring Build();
    // Build with a given randomizer, for reproducible output.
    [[nodiscard]] std::wstring Build(std::uint32_t randomizer);

    [[nodiscard]] const std::vector<std::pair<std::wstring, std::wstring>>& Params() const noexcept { return FParams; }

    // The pieces of Build, open for checks.
    // CR name TAB escaped-value for every pair; LF, CR and TAB in values become LF "1", LF "3", LF "2"
    // (so does any character whose low byte, the byte that is sent, is one of them).
    [[nodiscard]] std::wstring PlainText() const;
    // Sum of the low bytes, folded modulo 65535 whenever it exceeds 65535.
    [[nodiscard]] static std::uint32_t Checksum(std::wstring_view text);
    // Base64 (RFC 4648) with "+", "/" and "=" replaced by "-", "_" and "@".
    [[nodiscard]] static std::wstring EncodeBase64URL(const std::vector<std::uint8_t>& bytes);

private:
    TKeyTable FKey{};
    std::vector<std::pair<std::wstring, std::wstring>> FParams;
};

} // namespace qmo
