// The built library exports exactly the names of lib/exports.list, whatever the list holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares two sets of names: those read from the export list and those nm finds in the dynamic
// table of the built library. ListedNames also checks the form of each entry, which is a name, a
// decimal byte count and optionally the word decorated-only. Problems in either reader are
// recorded as test failures while reading goes on where it can.
std::set<std::string> ListedNames() {
    std::set<std::string> names;
    std::ifstream in(ORVEX2_EXPORTS_LIST);
    EXPECT_TRUE(in.good()) << ORVEX2_EXPORTS_LIST;
    for (std::string line; std::getline(in, line);) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string name, bytes, flag;
        // Blank lines and pure comment lines have no first field.
        if (!(fields >> name)) continue;
        EXPECT_TRUE(fields >> bytes) << "no argument bytes: " << line;
        EXPECT_TRUE(bytes.find_first_not_of("0123456789") == std::string::npos) << line;
        if (fields >> flag) {
            EXPECT_EQ(flag, "decorated-only") << line;
        }
        EXPECT_TRUE(names.insert(name).second) << "listed twice: " << name;
    }
    return names;
}

// Defined symbols of the dynamic table, as `nm -D --defined-only` prints them.
std::set<std::string> ExportedNames() {
    std::set<std::string> names;
    std::string command = std::string(NM_PROGRAM) + " -D --defined-only '" + ORVEX2_LIBRARY_FILE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (!(fields >> value >> type >> name)) continue;  // "address type name"
        names.insert(name.substr(0, name.find('@')));       // without a version suffix
    }
    // pclose waits for the command and returns its status, so a failed nm is not mistaken for an
    // empty table.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(Exports, TheLibraryExportsExactlyTheList) {
    const std::set<std::string> listed = ListedNames();
    const std::set<std::string> exported = ExportedNames();
    // Two passes, so that each differing name is reported along with its direction.
    for (const std::string& name : listed) EXPECT_TRUE(exported.count(name)) << "listed, not exported: " << name;
    for (const std::string& name : exported) EXPECT_TRUE(listed.count(name)) << "exported, not listed: " << name;
}

}  // namespace
