/*
 * Walks the source files of a tree and reports each include that breaks the folder rules written
 * in the README files. For every file the nearest README upwards that has a rule is found, each
 * include is resolved to a real file, and that target is held against the rule's list of paths.
 * README results are cached for the length of one check, so edits made meanwhile are not seen. The
 * include folders used to resolve names are passed in and can be taken from a compile command
 * database beforehand.
 */
#include "include_rules.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace include_rules {

namespace {

constexpr const char* kRuleStart = "May include:";

// A file that cannot be opened gives an empty string, which then counts as having no rule and no
// includes.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sentence from "May include:" to the first full stop followed by white space (a dot
// inside a file name does not end it) or to the paragraph's end.
std::optional<std::string> RuleSentence(const std::string& readme) {
    const size_t start = readme.find(kRuleStart);
    if (start == std::string::npos) return std::nullopt;
    size_t end = start;
    for (; end < readme.size(); ++end) {
        const char c = readme[end];
        // The end of the text counts as a line break, so a full stop as the very last character
        // still ends the sentence. In "lib/a.h. Next" the first dot is followed by 'h' and is
        // passed over, the second by a space and ends it.
        const char next = end + 1 < readme.size() ? readme[end + 1] : '\n';
        if (c == '.' && (next == ' ' || next == '\n')) break;
        if (c == '\n' && next == '\n') break;
    }
    // The start phrase holds neither a dot nor a line break, so end cannot fall inside it and the
    // length below does not go negative.
    const size_t from = start + std::string(kRuleStart).size();
    return readme.substr(from, end - from);
}

bool IsSource(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".h" || e == ".hpp" || e == ".c" || e == ".cpp";
}

bool Skipped(const fs::path& dir) {
    const std::string name = dir.filename().string();
    // The build test is on the prefix, so "build-debug" is skipped as well as "build".
    return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0 || name == "wine-prefix";
}

// Works on the path text alone, without asking the file system. The root itself comes out as ".",
// which keeps a rule in the root's README distinct from the empty string that stands for no rule.
std::string Relative(const fs::path& p, const fs::path& root) { return p.lexically_relative(root).generic_string(); }

// The folder of the README that governs a file: its nearest folder with a rule, "" for none.
class Governors {
public:
    explicit Governors(const fs::path& root) : root_(root) {}

    std::string Of(const fs::path& file) {
        // Climbs from the file's folder towards the root. The answer for each folder is
        // remembered, also when it has no rule; a remembered "no" just moves the climb on to the
        // parent.
        for (fs::path dir = file.parent_path();; dir = dir.parent_path()) {
            const std::string rel = Relative(dir, root_);
            if (auto it = rules_.find(rel); it != rules_.end()) {
                if (it->second) return rel;
            } else {
                const fs::path readme = dir / "README.md";
                const bool rule = fs::exists(readme) && HasRule(ReadFile(readme));
                rules_[rel] = rule;
                if (rule) return rel;
            }
            // Checked after the folder's README, so the root's own rule still counts. The other
            // two conditions end the climb at the top of the file system.
            if (dir == root_ || !dir.has_parent_path() || dir.parent_path() == dir) return "";
        }
    }

    // Expects a folder that Of returned. The reference stays valid while further folders are
    // added, since a std::map does not move its entries.
    const std::vector<std::string>& Allowed(const std::string& folder) {
        auto it = allowed_.find(folder);
        if (it == allowed_.end())
            it = allowed_.emplace(folder, AllowedTargets(ReadFile(root_ / folder / "README.md"))).first;
        return it->second;
    }

private:
    fs::path root_;
    std::map<std::string, bool> rules_;
    std::map<std::string, std::vector<std::string>> allowed_;
};

// The library's C interface and the record header the library shares with the USB bridge.
bool IsInterface(const std::string& target) {
    // Being an interface only lifts the demand to name the folder; the README's list still
    // applies.
    return target.rfind("include/", 0) == 0 || target == "lib/usb/usb_pointers.h";
}

bool Matches(const std::string& target, const std::string& allowed) {
    // A trailing slash makes the entry a prefix: "lib/core/" allows "lib/core/a.h" but not
    // "lib/core2/a.h". Without the slash only that exact file matches.
    if (!allowed.empty() && allowed.back() == '/') return target.rfind(allowed, 0) == 0;
    return target == allowed;
}

}  // namespace

bool HasRule(const std::string& readme) { return RuleSentence(readme).has_value(); }

std::vector<std::string> AllowedTargets(const std::string& readme) {
    std::vector<std::string> out;
    const std::optional<std::string> sentence = RuleSentence(readme);
    if (!sentence) return out;
    // A tree path begins with a top folder of the tree, after white space or punctuation.
    static const std::regex kPath(
        R"((?:^|[\s`(,<])((?:include|lib|gui|sim|tools|wine|tests|bench|fuzz|cmake|packaging)/[A-Za-z0-9_./-]*))");
    // Group 1 leaves out the character before the path, so "`lib/core/`, `include/x.h`" yields
    // lib/core/ and include/x.h.
    for (std::sregex_iterator it(sentence->begin(), sentence->end(), kPath), end; it != end; ++it) {
        std::string path = (*it)[1].str();
        while (!path.empty() && path.back() == '.') path.pop_back();  // a sentence's own dot
        out.push_back(path);
    }
    return out;
}

std::vector<Violation> Check(const fs::path& root, const std::vector<std::string>& includeRoots) {
    // Anchored to the start of the line, so an include behind // is not matched. Group 1 is the
    // opening quote or bracket, group 2 the path.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    Governors governors(root);
    // The targets below are canonical, so the root they are made relative to must be canonical as
    // well.
    const fs::path canonicalRoot = fs::weakly_canonical(root);
    std::vector<Violation> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && Skipped(it->path())) {
            // Skipping the entry alone would not be enough: the iterator would still go down into
            // the folder.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        const std::string governor = governors.Of(it->path());
        if (governor.empty()) continue;
        const std::string file = Relative(it->path(), root);
        const bool inTests = file.rfind("tests/", 0) == 0;
        const fs::path folder = fs::weakly_canonical(it->path()).parent_path();
        std::istringstream lines(ReadFile(it->path()));
        std::string text;
        for (int n = 1; std::getline(lines, text); ++n) {
            std::smatch m;
            if (!std::regex_search(text, m, kInclude)) continue;
            std::vector<fs::path> candidates;
            if (m[1] == "\"") candidates.push_back(it->path().parent_path() / m[2].str());
            // The first existing candidate wins, so the order of includeRoots decides between
            // files of the same name.
            for (const std::string& r : includeRoots) candidates.push_back(root / r / m[2].str());
            const auto found = std::find_if(candidates.begin(), candidates.end(),
                                            [](const fs::path& c) { return fs::is_regular_file(c); });
            if (found == candidates.end()) continue;  // outside the tree
            // Resolves ".." and links, so "../core/a.h" included from lib/usb/ becomes
            // lib/core/a.h before it is compared.
            const fs::path target = fs::weakly_canonical(*found);
            const std::string rel = Relative(target, canonicalRoot);
            // In the product an include that reaches into another folder says which one, so
            // the line tells where it leads; the two interfaces are reached by name alone.
            if (m[2].str().find('/') == std::string::npos && !IsInterface(rel) && !inTests &&
                target.parent_path() != folder) {
                // The continue keeps this to one violation per include: a bare name is not also
                // tested against the README's list.
                out.push_back({file, n, rel, "", true});
                continue;
            }
            // Two files under the same governing README may include each other freely, also across
            // subfolders that have no rule of their own.
            if (governors.Of(target) == governor) continue;
            const auto& allowed = governors.Allowed(governor);
            if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return Matches(rel, a); })) continue;
            out.push_back({file, n, rel, (fs::path(governor) / "README.md").generic_string()});
        }
    }
    // Directory order is unspecified, so sorting keeps the report the same from run to run.
    std::sort(out.begin(), out.end(), [](const Violation& a, const Violation& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return out;
}

std::vector<std::string> IncludeRootsOf(const fs::path& compileCommands, const fs::path& root) {
    std::vector<std::string> out;
    std::ifstream in(compileCommands);
    // Parsing without exceptions: a missing or malformed file gives a value that is not an array,
    // and the result is an empty list.
    const nlohmann::json commands = nlohmann::json::parse(in, nullptr, false);
    if (!commands.is_array()) return out;
    // The closing slash keeps a neighbour such as /src/tree2 from passing as part of /src/tree.
    const std::string top = fs::weakly_canonical(root).generic_string() + "/";
    static const std::regex kFlag(R"((?:^|\s)-(?:I|isystem\s*|iquote\s*)(\S+))");
    for (const auto& c : commands) {
        // An entry without a command string contributes nothing.
        const std::string command = c.value("command", std::string());
        for (std::sregex_iterator it(command.begin(), command.end(), kFlag), end; it != end; ++it) {
            const std::string dir = fs::weakly_canonical((*it)[1].str()).generic_string() + "/";
            if (dir.rfind(top, 0) != 0) continue;
            // The root itself gives an empty string, which Check joins back to the root.
            const std::string rel = dir.substr(top.size());
            if (rel.rfind("build", 0) == 0) continue;  // generated headers
            // Keeps the first place of a repeated folder, because Check searches the folders in
            // this order.
            if (std::find(out.begin(), out.end(), rel) == out.end()) out.push_back(rel);
        }
    }
    return out;
}

std::string Describe(const Violation& v) {
    if (v.namesNoFolder) return v.file + ":" + std::to_string(v.line) + " includes " + v.target + " without naming its folder";
    return v.file + ":" + std::to_string(v.line) + " includes " + v.target + ", which " + v.readme + " does not allow";
}

}  // namespace include_rules
