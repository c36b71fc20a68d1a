/*
 * Tidies text in place, cutting the remark before the trailing blanks so that "AB // x" ends as
 * "AB"; the copying variant bounds the text first and tidies only the copy.
 */
#include "text_tidy.h"

#include <cctype>
#include <cstring>

namespace {
// isspace is undefined for negative char values, hence the cast.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void TidyText(char* text, bool trimStart) {
    if (!text) return;
    if (char* remark = std::strstr(text, "//")) *remark = '\0';
    std::size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) text[--length] = '\0';
    if (trimStart) {
        std::size_t first = 0;
        while (first < length && IsBlank(text[first])) ++first;
        // The extra byte moves the terminator along; source and target may overlap.
        std::memmove(text, text + first, length - first + 1);
    }
}

void CopyBounded(char* target, const char* source, std::size_t maxChars) {
    const std::size_t n = source ? strnlen(source, maxChars) : 0;
    if (n > 0) std::memcpy(target, source, n);
    target[n] = '\0';
}

void CopyTidied(char* target, const char* source, std::size_t maxChars, bool trimStart) {
    CopyBounded(target, source, maxChars);
    TidyText(target, trimStart);
}
