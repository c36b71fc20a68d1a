// The folder rules of the tree: each folder's README.md names, in its sentence beginning
// "May include:", the folders and files of the tree its sources may include. Every
// `#include` that names a file of the tree must land in the including file's own folder (the
// files its README governs) or in one of those.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace include_rules {

// The tree paths the "May include:" sentence of a README names (`lib/core/`, `include/x.h`),
// in order; a path ending in '/' stands for everything below it. Empty without such a sentence.
std::vector<std::string> AllowedTargets(const std::string& readme);

// True when a README text has a "May include:" sentence, i.e. governs its folder.
bool HasRule(const std::string& readme);

struct Violation {
    std::string file;     // the including file, relative to the tree
    int line = 0;
    std::string target;   // the included file, relative to the tree
    std::string readme;   // the README whose rule it breaks
    bool namesNoFolder = false;  // written bare although it reaches another folder
};

// Checks every source file (.h .hpp .c .cpp) below root, skipping build folders and dot
// folders. An include is looked up beside the including file (quoted form), then in each of
// includeRoots (relative to root) in order; one that names no file of the tree is left alone.
// Outside tests/, an include of another folder's file must name that folder (all but the
// library's interface headers).
std::vector<Violation> Check(const std::filesystem::path& root, const std::vector<std::string>& includeRoots);

// The -I folders inside root of a compile_commands.json, relative to root, in first-seen order.
std::vector<std::string> IncludeRootsOf(const std::filesystem::path& compileCommands, const std::filesystem::path& root);

std::string Describe(const Violation& v);

}  // namespace include_rules
