// The folder rules: the rule reader on README sentences, a planted back edge in a small tree,
// and the whole source tree against its READMEs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include_rules.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using include_rules::AllowedTargets;

struct RuleCase {
    const char* readme;
    std::vector<std::string> allowed;
};

const RuleCase kRuleCases[] = {
    {"# x\n\nMay include: include/, lib/core/. Nothing in lib/core includes a family.\n", {"include/", "lib/core/"}},
    {"May include: `include/`, `lib/usb/usb_pointers.h`, libusb; Windows headers only in an entry\nfile. Nothing of `lib/core/`.\n",
     {"include/", "lib/usb/usb_pointers.h"}},
    {"May include: the C++ standard library only. Nothing here includes `gui/core`.\n", {}},
    {"May include: include/ and lib/modules/agx/agx_worker.h (the pump).\n\nsim/ is another folder.\n",
     {"include/", "lib/modules/agx/agx_worker.h"}},
    {"A folder without a rule names lib/ in passing.\n", {}},
};

TEST(IncludeRules, TheReaderTakesTheTreePathsOfTheRuleSentenceOnly) {
    for (const RuleCase& c : kRuleCases) EXPECT_EQ(AllowedTargets(c.readme), c.allowed) << c.readme;
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(IncludeRules, APlantedBackEdgeIsReportedWithItsFileAndLine) {
    testsupport::ScratchDir scratch;
    const fs::path root = scratch.file("tree");
    Write(root / "lib/core/README.md", "May include: include/.\n");
    Write(root / "lib/modules/kgd/README.md", "May include: include/, lib/core/.\n");
    Write(root / "include/api.h", "");
    Write(root / "lib/core/map.h", "#include \"api.h\"\n");
    Write(root / "lib/core/map.cpp", "#include \"map.h\"\n#include <vector>\n\n#include \"modules/kgd/kgd_worker.h\"\n");
    Write(root / "lib/modules/kgd/kgd_worker.h", "#include \"core/map.h\"\n#include \"kgd_worker.h\"\n");
    const std::vector<std::string> roots = {"include/", "lib/"};

    const auto found = include_rules::Check(root, roots);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "lib/core/map.cpp");
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[0].target, "lib/modules/kgd/kgd_worker.h");
    EXPECT_EQ(found[0].readme, "lib/core/README.md");

    // The same edge is no fault once the core's README allows it.
    Write(root / "lib/core/README.md", "May include: include/ and lib/modules/kgd/.\n");
    EXPECT_TRUE(include_rules::Check(root, roots).empty());
}

TEST(IncludeRules, EveryIncludeOfTheTreeKeepsToItsFoldersReadme) {
    const auto roots = include_rules::IncludeRootsOf(fs::path(ORVEX2_BINARY_DIR) / "compile_commands.json", ORVEX2_SOURCE_DIR);
    ASSERT_FALSE(roots.empty());
    for (const auto& v : include_rules::Check(ORVEX2_SOURCE_DIR, roots)) ADD_FAILURE() << include_rules::Describe(v);
}

}  // namespace
