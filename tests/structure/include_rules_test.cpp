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

// Checks the include rules from plain strings up to the real tree. AllowedTargets gets README
// texts and must return the path list in order. The middle tests plant READMEs and sources in a
// scratch folder, run Check with a list of include roots and compare the Describe text of the
// breaches. The last test takes its roots from the build's compile database and adds a failure per
// breach.
struct RuleCase {
    const char* readme;
    std::vector<std::string> allowed;
};

// The rule ends at its sentence's full stop, not at the dot in usb_pointers.h, and may run over a
// line break. The second row thus keeps two paths, skips the plain words libusb and Windows
// headers, and drops `lib/core/` from the next sentence. No path, or no rule at all, gives an
// empty list.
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

// Makes the parent folders first, since a stream creates none. The temporary stream closes at the
// end of its statement, so the text is on disk before Check reads it, and writing an existing path
// replaces its text.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// What the check reports on a tree, one line per breach (file, line, target and README).
std::vector<std::string> Breaches(const fs::path& root, const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    for (const auto& v : include_rules::Check(root, roots)) out.push_back(include_rules::Describe(v));
    return out;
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

    EXPECT_EQ(Breaches(root, roots),
              std::vector<std::string>{"lib/core/map.cpp:4 includes lib/modules/kgd/kgd_worker.h, which lib/core/README.md does not allow"});

    // The same edge is no fault once the core's README allows it.
    Write(root / "lib/core/README.md", "May include: include/ and lib/modules/kgd/.\n");
    // Only the README was rewritten; the sources are those that gave the breach above.
    EXPECT_TRUE(include_rules::Check(root, roots).empty());
}

TEST(IncludeRules, AFileRuleAllowsThatFileAndNotItsNeighbours) {
    testsupport::ScratchDir scratch;
    const fs::path root = scratch.file("tree");
    Write(root / "gui/core/README.md", "May include: include/.\n");
    // The main form's header is named in the rule sentence too, but without a folder, and that
    // must not allow it.
    Write(root / "gui/frames/README.md", "May include: `gui/core/frm_template.h`, never the main form (`frm_orvex2.h`).\n");
    Write(root / "gui/core/frm_template.h", "");
    Write(root / "gui/core/frm_orvex2.h", "");
    Write(root / "gui/frames/frm_x.cpp", "#include \"core/frm_template.h\"\n#include \"core/frm_orvex2.h\"\n");

    EXPECT_EQ(Breaches(root, {"gui/"}),
              std::vector<std::string>{"gui/frames/frm_x.cpp:2 includes gui/core/frm_orvex2.h, which gui/frames/README.md does not allow"});
}

TEST(IncludeRules, AnIncludeIntoAnotherFolderMustNameIt) {
    testsupport::ScratchDir scratch;
    const fs::path root = scratch.file("tree");
    Write(root / "gui/core/README.md", "May include: include/.\n");
    Write(root / "gui/frames/README.md", "May include: gui/core/, include/.\n");
    Write(root / "include/api.h", "");
    Write(root / "gui/core/frm_template.h", "");
    Write(root / "gui/frames/param_frame.h", "");
    Write(root / "gui/frames/frm_x.cpp",
          "#include \"param_frame.h\"\n#include \"api.h\"\n#include \"core/frm_template.h\"\n#include \"frm_template.h\"\n");

    // Only the bare name of another folder's file is reported: the same folder's and the
    // interface's are fine, and so is the folder written out.
    EXPECT_EQ(Breaches(root, {"include/", "gui/", "gui/core/"}),
              std::vector<std::string>{"gui/frames/frm_x.cpp:4 includes gui/core/frm_template.h without naming its folder"});
}

TEST(IncludeRules, EveryIncludeOfTheTreeKeepsToItsFoldersReadme) {
    const auto roots = include_rules::IncludeRootsOf(fs::path(ORVEX2_BINARY_DIR) / "compile_commands.json", ORVEX2_SOURCE_DIR);
    // Stops here on an empty list, as without roots the loop below could pass with nothing
    // resolved.
    ASSERT_FALSE(roots.empty());
    for (const auto& v : include_rules::Check(ORVEX2_SOURCE_DIR, roots)) ADD_FAILURE() << include_rules::Describe(v);
}

}  // namespace
