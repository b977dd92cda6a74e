// The users' settings table in the README against the names the settings unit reads: a setting
// the program reads and the table leaves out, or a row for a name the program does not read,
// fails. The README is read from the source tree (QMO_README_FILE, a Linux path reached through
// Wine's Z: drive).
#include "settings/Setting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace qmo;

namespace {

std::string WinePath(const char* linuxPath) {
    std::string path = "Z:";
    for (const char* p = linuxPath; *p; ++p) path += *p == '/' ? '\\' : *p;
    return path;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t`");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t`") - first + 1);
}

// The first cells of the table that follows the heading "### Settings", header and rule left out.
std::set<std::string> TableNames(std::istream& readme) {
    std::set<std::string> names;
    std::string line;
    bool inSection = false, inTable = false;
    int row = 0;
    while (std::getline(readme, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inSection) {
            inSection = line == "### Settings";
            continue;
        }
        if (line.rfind('|', 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        if (++row <= 2) continue;
        names.insert(Trimmed(line.substr(1, line.find('|', 1) - 1)));
    }
    return names;
}

TEST(ReadmeSettingsTableTest, EverySettingTheProgramReadsHasARowAndNoOtherNameHasOne) {
    std::ifstream file(WinePath(QMO_README_FILE));
    ASSERT_TRUE(file.is_open()) << QMO_README_FILE;
    const std::set<std::string> table = TableNames(file);
    ASSERT_FALSE(table.empty()) << "no table after the heading \"### Settings\"";

    std::set<std::string> known;
    for (const wchar_t* name : kSettingNames) {
        std::string narrow;
        for (const wchar_t* p = name; *p; ++p) narrow += static_cast<char>(*p);
        known.insert(narrow);
        EXPECT_TRUE(table.count(narrow)) << narrow << " is read by the program but missing from the README's table";
    }
    for (const std::string& name : table)
        EXPECT_TRUE(known.count(name)) << name << " has a row in the README's table but the program does not read it";
}

// The table is found, and read, as the test above reads it.
TEST(ReadmeSettingsTableTest, ReadsTheFirstColumnOfTheTableBelowTheHeading) {
    std::istringstream text(
        "# x\n| `NOT_THIS` | a |\n### Settings\n\nSome words.\n\n| name | meaning |\n"
        "|---|---|\n| `CFG` | c |\n|TBID|t|\n\n| `NOR_THIS` | b |\n");
    EXPECT_EQ((std::set<std::string>{"CFG", "TBID"}), TableNames(text));
}

} // namespace
