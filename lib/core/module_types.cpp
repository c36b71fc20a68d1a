/*
 * Translates a module's stored abbreviation into a one-byte type code, and a code into a
 * description or an abbreviation, by linear search of two constant tables. The two directions are
 * not inverse: KGT and HDT both become 0x42, and 0x42 is handed out as HDT. No state is kept, so
 * the functions can be called in any order.
 */
#include "module_types.h"

#include <cstring>

namespace modtype {

namespace {

struct AbbrRow {
    const char* abbr;
    // Leading characters that must match. With 3 the fourth is ignored: "RDX1" fails the
    // four-character RDX8 row, then matches RDX and gives 0x46.
    unsigned compared;
    uint8_t type;
};

// Order matters: RDX8 before RDX, CKGX before CKG.
constexpr AbbrRow kAbbrRows[] = {
    {"BKPS", 4, 0xC0}, {"BKPL", 4, 0xC8}, {"BKXS", 4, 0x80}, {"BKXL", 4, 0x88},
    {"HQA", 3, 0x20},  {"HQB", 3, 0x28},  {"HQ_", 3, 0x29},  {"RDX8", 4, 0x4E},
    {"RDX", 3, 0x46},  {"KGD", 3, 0x40},  {"KGT", 3, 0x42},  {"BPW", 3, 0x41},
    {"HDX", 3, 0x70},  {"HDT", 3, 0x42},  {"NHX", 3, 0x60},  {"CKGX", 4, 0x51},
    {"CKG", 3, 0x50},  {"AGX", 3, 0x45},  {"TRX", 3, 0x71},  {"PFX", 3, 0x43},
    {"BPX", 3, 0x44},  {"TBX", 3, 0x61},  {"KYR", 3, 0x73},  {"DOV", 3, 0x72},
    {"SLV", 3, 0x74},
};

struct TypeRow {
    uint8_t type;
    const char* text;
    const char* abbr;
};

// Each code occurs once here, so unlike the abbreviation table this one does not depend on its
// order.
constexpr TypeRow kTypeRows[] = {
    {0x20, "secondary module, type laser head", "HQA"},
    {0x28, "secondary module, type laser head (fast)", "HQB"},
    {0x29, "secondary module, type diode/laser head", "HQ_"},
    {0x40, "primary module,   type KGD 614", "KGD"},
    {0x41, "primary module,   type BPW", "BPW"},
    {0x42, "primary module,   type HDT 614", "HDT"},
    {0x43, "primary module,   type PFX 614", "PFX"},
    {0x44, "primary module,   type BPX", "BPX"},
    {0x45, "primary module,   type AGX", "AGX"},
    {0x46, "primary module,   type test site - RDX1", "RDX"},
    {0x4E, "primary module,   type test site - RDX8", "RDX8"},
    {0x50, "primary module,   type CKG 614", "CKG"},
    {0x51, "primary module,   type CKG 614 X", "CKGX"},
    {0x60, "primary module,   type NHX 614", "NHX"},
    {0x61, "primary module,   type TBX 614", "TBX"},
    {0x70, "primary module,   type HDX 614", "HDX"},
    {0x71, "primary module,   type TRX", "TRX"},
    {0x72, "primary module,   type Dovan", "DOV"},
    {0x73, "primary module,   type Kyrel", "KYR"},
    {0x74, "primary module,   type SLV", "SLV"},
    {0x80, "secondary backplane (small)", "BKXS"},
    {0x88, "secondary backplane (large)", "BKXL"},
    {0xC0, "primary backplane  (small)", "BKPS"},
    {0xC8, "primary backplane  (large)", "BKPL"},
};

// Takes an int, so a negative value or one above 255 matches no row instead of being cut down to a
// valid code.
const TypeRow* Find(int type) {
    for (const TypeRow& row : kTypeRows)
        if (row.type == type) return &row;
    return nullptr;
}

}  // namespace

// Compares raw bytes, case included, so abbr needs no terminating zero.
uint8_t FromAbbreviation(const char abbr[4]) {
    for (const AbbrRow& row : kAbbrRows)
        if (std::memcmp(abbr, row.abbr, row.compared) == 0) return row.type;
    return kUnknown;
}

// The result is a string literal: it stays valid for the whole run and must not be freed.
const char* Text(int type) {
    const TypeRow* row = Find(type);
    return row ? row->text : "unknown moduletype";
}

const char* Abbreviation(int type) {
    const TypeRow* row = Find(type);
    return row ? row->abbr : "????";
}

}  // namespace modtype
