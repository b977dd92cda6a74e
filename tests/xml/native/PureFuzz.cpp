// Native fuzz target over the pure parsers: the XML reader (with entity decoding), the report
// encoding and the archive entry-name check. Built by build.sh with libFuzzer, or as a plain
// smoke program that feeds each argument file once.
#include "archive/ArchivePath.h"
#include "reports/CryptURL.h"
#include "xml/XML.h"
#include "xml/XMLEntities.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TXML xml;
    xml.LoadFromString(text);
    (void)DecodeEntities(text);

    std::wstring wide(text.begin(), text.end());
    TCryptURL crypt;
    crypt.AddParam(L"v", wide);
    (void)crypt.Build(1);
    (void)IsSafeArchiveEntryName(wide);
    return 0;
}

#ifndef QMO_LIBFUZZER
#include <fstream>
#include <iterator>
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    return 0;
}
#endif
