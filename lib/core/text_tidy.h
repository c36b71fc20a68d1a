// Bounded copies and tidying of texts that callers and devices hand in: remarks after "//"
// and white space around a text do not count when texts are compared.
#pragma once

#include <cstddef>

// Cuts text at its first "//" and removes white space at its end; with trimStart also at its
// start. Works in place on a zero-terminated text.
void TidyText(char* text, bool trimStart);

// Copies at most maxChars characters of source (null: none) into target, which holds
// maxChars + 1 bytes, and terminates it. Source need not be terminated within maxChars.
void CopyBounded(char* target, const char* source, std::size_t maxChars);

// CopyBounded, then tidies the copy as TidyText does.
void CopyTidied(char* target, const char* source, std::size_t maxChars, bool trimStart);
