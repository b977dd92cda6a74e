// The kept search catalog as read from disk: any bytes are refused (leaving nothing read) or read
// without reading past them; what is read answers searches, writes back to the very same bytes,
// and still reads back once a folder is dropped and the rest compacted.
#include "FuzzSupport.h"

#include "search/CatalogData.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

void PutLE64(std::string& bytes, size_t at, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Encode(const std::vector<TKeptRoot>& roots) {
    std::vector<TKeptRootRef> refs;
    for (const TKeptRoot& root : roots) refs.push_back({root.Path, root.WholeTree, &root.Data});
    return EncodeCatalogFile(refs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The length and checksum are put right, so that inputs reach the reading of the roots.
    if (bytes.size() >= CatalogFileHeaderBytes) {
        const std::string_view payload = std::string_view(bytes).substr(CatalogFileHeaderBytes);
        PutLE64(bytes, 16, payload.size());
        PutLE64(bytes, 24, CatalogChecksum(payload));
    }
    std::vector<TKeptRoot> roots;
    if (!DecodeCatalogFile(bytes, roots)) {
        FUZZ_CHECK(roots.empty());
        return 0;
    }
    FUZZ_CHECK(Encode(roots) == bytes);
    for (TKeptRoot& root : roots) {
        std::vector<std::wstring> walk;
        size_t reported = 0;
        const auto report = [&](std::wstring_view path, std::wstring_view match, bool) {
            FUZZ_CHECK(!match.empty() && path.size() > match.size());
            ++reported;
        };
        const std::vector<uint32_t> skip{static_cast<uint32_t>(size % (root.Data.FolderSlots() + 1))};
        (void)root.Data.Find(
            root.Path, L"", report, [] { return false; }, skip, &walk);
        FUZZ_CHECK(reported <= root.Data.EntryCount());
        // A folder dropped, as a relisting drops a vanished one; the rest written compacted.
        if (root.Data.FolderSlots() > 1) {
            root.Data.FreeFolders({static_cast<uint32_t>(root.Data.FolderSlots() - 1)});
            root.Data.Compact();
        }
    }
    std::vector<TKeptRoot> again;
    FUZZ_CHECK(DecodeCatalogFile(Encode(roots), again));
    FUZZ_CHECK(again.size() == roots.size());
    return 0;
}
