// Encodes report pairs for report_decode_check.py: one report per stdin line, its fields given as
// UTF-16 code units in hex (4 digits each, "-" for an empty text), name and value alternating.
// Prints one Build() result per line.
#include "reports/CryptURL.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace qmo;

namespace {

std::wstring FromHex(const std::string& field) {
    std::wstring text;
    if (field == "-") return text;
    for (size_t i = 0; i + 4 <= field.size(); i += 4)
        text.push_back(static_cast<wchar_t>(std::stoul(field.substr(i, 4), nullptr, 16)));
    return text;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<std::wstring> fields;
        for (std::string f; in >> f;) fields.push_back(FromHex(f));
        TCryptURL c(true);
        for (size_t i = 0; i + 1 < fields.size(); i += 2) c.AddParam(fields[i], fields[i + 1]);
        const std::wstring built = c.Build();
        std::cout << std::string(built.begin(), built.end()) << std::endl;
    }
    return 0;
}
