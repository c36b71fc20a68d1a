// The binding's rules: which library is loaded, the fixed order with its count, substitutes,
// internal-only exports, and the version tests; against fake libraries and the real one.
#include <gtest/gtest.h>

#include "core/crc_unit.h"
#include "gui_test_support.h"
#include "binding/orvex2_import_unit.h"
#include "binding/orvex2_wrappers.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cstdlib>
#include <utility>

namespace {

using namespace Orvex2_ImportUnit;

// GUI_FAKES_DIR has to be a string literal, because the "/" is pasted onto it before
// QStringLiteral sees the result.
QString Fakes(const char* folder) { return QStringLiteral(GUI_FAKES_DIR "/") + folder; }

// The binding's results are globals of the import unit, so a test that binds a library uses this
// fixture to leave nothing loaded or set for the next one.
class Binding : public ::testing::Test {
protected:
    void TearDown() override {
        FinalizeImportUnit();
        // The fake library reads these variables whenever it is queried; one left set would
        // replace the default answers in a later test of the same process.
        for (const char* v : {"FAKE_ORVEX2_VERSION", "FAKE_ORVEX2_VERSION_RESULT", "FAKE_ORVEX2_USB_RESULT",
                              "FAKE_ORVEX2_DESCRIPTOR"})
            unsetenv(v);
    }
};

int CountOf(ExportKind kind) {
    int n = 0;
    // The comparison adds 1 for a row of the wanted kind and 0 for any other.
    for (int k = 0; k < BindingCount; ++k) n += BindingRow(k).kind == kind;
    return n;
}

// The kinds split the 225 rows into 53 internal, 3 substituted and so 169 required. Without the
// internal ones 172 remain, the number the customer library tests expect from the table.
TEST(ExportTable, HoldsTheRequiredInternalAndSubstitutedExportsOnceEach) {
    EXPECT_EQ(BindingCount, 225);
    EXPECT_EQ(CountOf(ExportKind::INTERNAL), 53);
    EXPECT_EQ(CountOf(ExportKind::SUBSTITUTED), 3);
    QSet<QString> names;
    for (int k = 0; k < BindingCount; ++k) names.insert(QString::fromLatin1(BindingRow(k).name));
    // A set drops duplicates, so a name listed twice would make it smaller than the table.
    EXPECT_EQ(names.size(), BindingCount);
    EXPECT_STREQ(BindingRow(0).name, "ORVEX2_LIB_GetVersion");
    EXPECT_STREQ(BindingRow(BindingCount - 1).name, "ORVEX2_RDX8_GetMeasurementData");
}

// With no library loaded the reason names the file instead of giving a count, and the slots stay
// null.
TEST_F(Binding, NoLibraryInTheFolderIsNotFound) {
    guitest::Bind(Fakes("nothing_here"));
    EXPECT_FALSE(bLibraryOK);
    EXPECT_EQ(strLibErrorReason, "Library Orvex2_lib.dll not found!");
    EXPECT_EQ(Slot(id_ORVEX2_LIB_GetVersion), nullptr);
}

TEST_F(Binding, ACompleteCustomerLibraryIsUsable) {
    QStringList banner;
    guitest::Bind(Fakes("customer"));
    // This has to follow Bind, which installs an output that discards its lines; set earlier, the
    // collector would be replaced and the banner lost.
    SetDebugOutput([&](const QString& line) { banner << line; });
    ReportImportResult();
    EXPECT_TRUE(bLibraryOK) << strLibErrorReason.toStdString();
    EXPECT_FALSE(bInternalLibrary);
    EXPECT_EQ(BoundExportCount, 172 + 2);  // the checksum unit binds its two after the table
    EXPECT_EQ(strLibVersion, "1.2.64.700");
    EXPECT_EQ(strUSBVersion, "853");
    EXPECT_EQ(Slot(id_ORVEX2_COM_I2C_Write), nullptr);  // internal-only: not looked up
    EXPECT_EQ(banner, (QStringList{"   *************************************", "   *    Import Orvex2 Library found !  *",
                                   "   *************************************"}));
}

// The count is the number of exports bound before the first gap, not the total. Here it stays at
// 7, although ORVEX2_FWR_GetVersion, which comes after the gap, still gets its slot.
TEST_F(Binding, AMissingExportStopsTheCountAndTheRestIsStillBound) {
    QStringList banner;
    guitest::Bind(Fakes("missing"));
    SetDebugOutput([&](const QString& line) { banner << line; });
    ReportImportResult();
    EXPECT_FALSE(bLibraryOK);
    EXPECT_EQ(BoundExportCount, 7);
    EXPECT_EQ(strLibErrorReason, "*  Error after   7 DLL-functions!  *");
    EXPECT_EQ(Slot(id_ORVEX2_USB_GetStrDescriptor), nullptr);
    EXPECT_NE(Slot(id_ORVEX2_FWR_GetVersion), nullptr);
    EXPECT_TRUE(strLibVersion.isEmpty());  // no version test on an unusable library
    ASSERT_EQ(banner.size(), 4);
    EXPECT_EQ(banner[1], "   *  Error on Import Orvex2 Library!  *");
    EXPECT_EQ(banner[3], "   *  Error after   7 DLL-functions!  *");
}

TEST_F(Binding, AMissingFirstExportCountsNone) {
    guitest::Bind(Fakes("first_missing"));
    EXPECT_FALSE(bLibraryOK);
    EXPECT_EQ(strLibErrorReason, "*  Error after   0 DLL-functions!  *");
}

// The number is padded with blanks to three places, so 42 becomes " 42", and a longer one loses
// its leading digits, so 1234 shows as 234. The text thus keeps one length and its closing star
// stays in the same column.
TEST(ErrorAfterReason, CountIsRightAlignedInThreeAndCutToItsLastThree) {
    EXPECT_EQ(ErrorAfterReason(0), "*  Error after   0 DLL-functions!  *");
    EXPECT_EQ(ErrorAfterReason(42), "*  Error after  42 DLL-functions!  *");
    EXPECT_EQ(ErrorAfterReason(172), "*  Error after 172 DLL-functions!  *");
    EXPECT_EQ(ErrorAfterReason(1234), "*  Error after 234 DLL-functions!  *");
}

TEST_F(Binding, ALibraryWithoutUsbVersionTakesTheSubstitute) {
    guitest::Bind(Fakes("no_usb_version"));
    EXPECT_TRUE(bLibraryOK) << strLibErrorReason.toStdString();
    EXPECT_EQ(strUSBVersion, "0x0");
    // Comparing addresses shows that the slot itself holds the substitute, so callers need no
    // special case for the missing export.
    EXPECT_EQ(Slot(id_ORVEX2_LIB_GetLibUSBVersion), reinterpret_cast<void*>(&SUBST_LIB_GetLibUSBVersion));
}

// The results are kept as text because they travel to the fake library through environment
// variables, where it turns them back into numbers.
struct VersionCase {
    const char* version;
    const char* versionResult;
    const char* usbResult;
    bool usable;
    const char* reason;  // when not usable
};

// The fixture base already is a gtest Test, so only the parameter interface is added; its TearDown
// also clears the variables set for each case.
class VersionRules : public Binding, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRules, DecideUsability) {
    const VersionCase& c = GetParam();
    // The variables must be set before Bind, since the version queries run while binding and
    // settle bLibraryOK there.
    setenv("FAKE_ORVEX2_VERSION", c.version, 1);
    setenv("FAKE_ORVEX2_VERSION_RESULT", c.versionResult, 1);
    setenv("FAKE_ORVEX2_USB_RESULT", c.usbResult, 1);
    guitest::Bind(Fakes("customer"));
    EXPECT_EQ(bLibraryOK, c.usable) << c.version;
    if (!c.usable) {
        EXPECT_EQ(strLibErrorReason.toStdString(), c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Binding, VersionRules,
    ::testing::Values(VersionCase{"1.2.64.700", "0", "0", true, ""}, VersionCase{"1.1.64.12", "0", "0", true, ""},
                      VersionCase{"1.3.0.0", "0", "0", true, ""},
                      VersionCase{"1.0.64.9", "0", "0", false, "Library Orvex2_lib.dll not up-to-date!"},
                      VersionCase{"1.1.32.5", "0", "0", false, "Library Orvex2_lib.dll not up-to-date!"},
                      VersionCase{"1.1.6", "0", "0", false, "Library Orvex2_lib.dll not up-to-date!"},
                      VersionCase{"1.2.64.700", "-9001", "0", false, "Library Orvex2_lib.dll not up-to-date!"},
                      VersionCase{"1.2.64.700", "0", "-3201", false, "USB-wrapper SVN-version unknown!"},
                      // The USB-layer reason replaces the version's.
                      VersionCase{"0.9", "0", "-3201", false, "USB-wrapper SVN-version unknown!"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The switch is a request, not a demand: without an internal library the customer one is bound and
// stays usable. The internal exports then have null slots, and their wrappers answer
// kFunctionMissing.
TEST_F(Binding, InternalSwitchWithoutInternalLibraryTakesTheCustomerOne) {
    guitest::Bind(Fakes("customer"), {"-VM_Internal"});
    EXPECT_TRUE(bInternalSwitch);
    EXPECT_FALSE(bInternalLibrary);
    EXPECT_TRUE(bLibraryOK);
    EXPECT_EQ(Slot(id_ORVEX2_RDX8_SendTrigger), nullptr);
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_RDX8_SendTrigger(0, 300), kFunctionMissing);
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_AGX_SetOutputStageControl(0, 300, 500), kFunctionMissing);
}

TEST_F(Binding, InternalLibraryBindsAllExports) {
    // The switch is accepted with a slash and in lower case here, and with a hyphen and mixed case
    // in the test before.
    guitest::Bind(Fakes("internal"), {"/vm_internal"});
    EXPECT_TRUE(bInternalLibrary);
    EXPECT_TRUE(bLibraryOK) << strLibErrorReason.toStdString();
    EXPECT_EQ(BoundExportCount, 225 + 2);
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_RDX8_SendTrigger(0, 300), -1);  // reaches the fake's stub
}

TEST_F(Binding, WithoutTheSwitchTheInternalLibraryIsNotLoaded) {
    // The switch must match as a whole: one trailing letter makes it another word, and the count
    // is again that of the customer exports.
    guitest::Bind(Fakes("internal"), {"-vm_internalx"});
    EXPECT_FALSE(bInternalSwitch);
    EXPECT_FALSE(bInternalLibrary);
    EXPECT_EQ(BoundExportCount, 172 + 2);
}

// Once the internal library is loaded its internal exports are required as well. The count of 223
// puts the gap at the 224th of the 225 rows.
TEST_F(Binding, AnInternalLibraryLackingAnInternalExportIsUnusable) {
    guitest::Bind(Fakes("internal_short"), {"-vm_internal"});
    EXPECT_TRUE(bInternalLibrary);
    EXPECT_FALSE(bLibraryOK);
    EXPECT_EQ(strLibErrorReason, "*  Error after 223 DLL-functions!  *");
}

// The two checksum exports are bound by the checksum unit, which guitest::Bind starts after the
// import unit. Usability is therefore settled only after both steps, and here the first of the two
// is found and the second is not.
TEST_F(Binding, AMissingChecksumExportMakesTheLibraryUnusable) {
    guitest::Bind(Fakes("no_crc"));
    EXPECT_FALSE(bLibraryOK);
    EXPECT_NE(Slot(id_ORVEX2_LIB_B2F3B177), nullptr);
    EXPECT_EQ(Slot(id_ORVEX2_LIB_9D2CFBCE), nullptr);
}

// A wrapper with an empty slot leaves the caller's output as it was, so callers must look at the
// result before using the text.
TEST_F(Binding, EmptySlotsAnswerWithoutACall) {
    guitest::Bind(Fakes("nothing_here"));
    QString text = "old";
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_FWR_GetVersion(0, text), kFunctionMissing);
    EXPECT_EQ(text, "old");
}

// The index counts the comma-separated parts from 1, and the text is what the buffer must hold
// afterwards, also when the result is an error.
struct DescriptorCase {
    const char* descriptor;
    int index;
    int result;
    const char* text;
};

class DescriptorSubstitute : public Binding, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(DescriptorSubstitute, CutsOnePart) {
    const DescriptorCase& c = GetParam();
    setenv("FAKE_ORVEX2_DESCRIPTOR", c.descriptor, 1);
    guitest::Bind(Fakes("customer"));
    // The old content proves that the buffer is written in every case: for part 5 the call fails
    // with -3201 and must still leave an empty string.
    char text[TextBufferSize] = "stale";
    // The substitute is called directly, not through its slot, so it is tested whatever the
    // library itself exports under that name.
    EXPECT_EQ(SUBST_USB_GetStrDescrByIdx(0, static_cast<uint8_t>(c.index), text), c.result);
    EXPECT_STREQ(text, c.text);
}

// Parts are cut at the commas and trimmed, so " Orvex II " gives "Orvex II". Part 4 falls back to
// the serial number the fake reports for slot -1, while part 5 has no fallback and fails.
INSTANTIATE_TEST_SUITE_P(
    Binding, DescriptorSubstitute,
    ::testing::Values(DescriptorCase{"Velmora, Orvex II , Build 853, OX2-0001", 1, 0, "Velmora"},
                      DescriptorCase{"Velmora, Orvex II , Build 853, OX2-0001", 2, 0, "Orvex II"},
                      DescriptorCase{"Velmora, Orvex II , Build 853, OX2-0001", 3, 0, "Build 853"},
                      DescriptorCase{"Velmora, Orvex II , Build 853, OX2-0001", 4, 0, "OX2-0001"},
                      // Nothing behind the build: the backplane's serial number.
                      DescriptorCase{"Velmora, Orvex II, Build 853", 4, 0, "BPL-25000001"},
                      DescriptorCase{"Velmora, Orvex II, Build 853", 5, -3201, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Through the wrappers the substitutes share the wrappers' text buffer with the descriptor read
// they make themselves.
TEST_F(Binding, TheWrappersReachTheSubstitutesOfAMissingExport) {
    guitest::Bind(Fakes("no_descriptor_parts"));
    EXPECT_TRUE(bLibraryOK) << strLibErrorReason.toStdString();
    EXPECT_EQ(Slot(id_ORVEX2_USB_GetStrDescrByIdx), reinterpret_cast<void*>(&SUBST_USB_GetStrDescrByIdx));
    QString part;
    // Only the first element spells out its type; the other braces are converted to the same pair
    // of int and const char*.
    for (const auto& [index, expected] : {std::pair{1, "Velmora"}, {2, "Orvex II"}, {3, "Build 853"}, {4, "OX2-0001"}}) {
        EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_USB_GetStrDescrByIdx(0, static_cast<uint8_t>(index), part), 0);
        EXPECT_EQ(part, expected);
    }
    // The fake's stub for this export would answer -1, so a result of 0 together with a changed
    // flag shows that the substitute was reached.
    bool open = false;
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_USB_IsOpenDevice(0, open), 0);
    EXPECT_TRUE(open);
}

TEST_F(Binding, OpenStateSubstituteAsksForTheDescriptors) {
    guitest::Bind(Fakes("customer"));
    uint8_t open = 0;
    EXPECT_EQ(SUBST_USB_IsOpenDevice(0, &open), 0);
    EXPECT_EQ(open, 1);
    // No new Bind is needed, because the fake reads the variable at each call. An empty descriptor
    // means a closed device, yet the query itself still succeeds with 0.
    setenv("FAKE_ORVEX2_DESCRIPTOR", "", 1);
    EXPECT_EQ(SUBST_USB_IsOpenDevice(0, &open), 0);
    EXPECT_EQ(open, 0);
}

#ifdef GUI_REAL_LIBRARY_DIR
// The real library binds as far as its exports go: the count stops at the first export of the
// table that lib/exports.list does not hold.
TEST_F(Binding, TheRealLibraryBindsAsFarAsItsExportsGo) {
    QFile file(QStringLiteral(GUI_EXPORTS_LIST));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> exported;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Anything after a '#' is dropped, and of what remains the first word is taken as the
        // export's name.
        const QString line = in.readLine().section('#', 0, 0).trimmed();
        if (!line.isEmpty()) exported.insert(line.section(' ', 0, 0));
    }
    // The expected count is worked out by the binding's own rules: table order, internal rows
    // skipped as no switch is given, and a stop at the first required export that is absent.
    int expected = 0;
    bool complete = true;
    for (int k = 0; k < BindingCount && complete; ++k) {
        const ExportRow& row = BindingRow(k);
        if (row.kind == ExportKind::INTERNAL) continue;
        // A substituted row counts whether or not the library exports it; a missing required row
        // ends the loop uncounted.
        if (exported.contains(QString::fromLatin1(row.name)))
            ++expected;
        else if (row.kind == ExportKind::SUBSTITUTED)
            ++expected;
        else
            complete = false;
    }
    if (complete) expected += 2;  // the checksum unit's two
    guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
    // The checks below need a loaded library, so the test ends here if there is none.
    ASSERT_NE(hOrvexLib, nullptr);
    EXPECT_EQ(BoundExportCount, expected);
    EXPECT_EQ(bLibraryOK, complete) << strLibErrorReason.toStdString();
    if (complete) {
        EXPECT_TRUE(strLibVersion.startsWith("1.2.64.")) << strLibVersion.toStdString();
    }
    // The wrappers reach whatever is bound.
    QString text;
    // This holds even for an incomplete library, since exports after the first gap are bound too;
    // the call takes no device index, so no device is needed.
    EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_LIB_DecodeError(-9900, text), 0);
    EXPECT_EQ(text, "LIB: unknown function");
}
#endif

}  // namespace
