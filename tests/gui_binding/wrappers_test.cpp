// What the wrappers do besides passing a call on: the oscillator dispatch by module type, the
// refusals of the other variant's operations, the limits and 16-bit widening, the program's own
// codes, and outputs that stay untouched when no call is made. The exports are stand-ins put
// into the binding's slots; each records which export ran and the plain values it got.
#include <gtest/gtest.h>

#include "binding/orvex2_import_unit.h"
#include "binding/orvex2_wrappers.h"

#include <QStringList>

#include <cstring>

#include <functional>
#include <ostream>
#include <type_traits>
#include <vector>

namespace {

using namespace Orvex2_ImportUnit;
namespace W = Orvex2_ImportUnit;

// What the stand-ins saw, and what the module-type query answers.
struct Record {
    std::vector<int> called;      // export ids in call order
    std::vector<double> values;   // the plain arguments of the last call
    // A test that sets no type therefore works on a plain oscillator.
    int moduleType = kTypeCKG;
    // Anything other than 0 makes the type query fail.
    int typeResult = 0;
    int answer = 0;               // result of every stand-in
};
Record g;

// Keeps arithmetic arguments and drops the rest, so output pointers and records do not appear in
// the list. A double holds 32-bit integers exactly, so even 4294967295 can be compared with ==; a
// bool is kept as 0 or 1.
template <typename T>
void Note(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) g.values.push_back(static_cast<double>(value));
}

// Left without a definition, so an export whose type does not fit the specialisation below fails
// to compile instead of being called with the wrong shape.
template <int Id, typename Fn>
struct StandIn;
// Takes its parameter list from the export's own declaration. The recorded values are therefore
// what is left after the conversion to the export's types, not what the wrapper was handed. Since
// the id is a template argument, each export gets a function of its own that knows which one it
// is.
template <int Id, typename... A>
struct StandIn<Id, int (*)(A...)> {
    static int Call(A... a) {
        g.called.push_back(Id);
        // The values are those of the latest call only, while the ids add up over a test.
        g.values.clear();
        (Note(a), ...);
        return g.answer;
    }
};

// The leading :: picks the export's global declaration; the wrapper of the same name lives in
// Orvex2_ImportUnit and has other parameter types.
#define STAND_IN(name) SetSlot(id_##name, reinterpret_cast<void*>(&StandIn<id_##name, decltype(&::name)>::Call))

// A stand-in for the exports only the internal library has (their shape is not declared).
int InternalStandIn() {
    // One function serves every internal export, so -1 records only that the slot was called.
    // Arguments are not looked at.
    g.called.push_back(-1);
    return 0;
}

// Leaves no entry in the record, so the expected call lists name only the operation's own export.
// The type is written even when the query fails: a wrapper that ignored the code would go on with
// a valid type and be caught by the call it makes.
int ModuleType(int, int, int, int* type) {
    *type = g.moduleType;
    return g.typeResult;
}

class Wrappers : public ::testing::Test {
protected:
    void SetUp() override {
        g = Record{};
        SetDebugOutput([this](const QString& line) { debug << line; });
        InitializeImportUnit({}, QStringLiteral("/nonexistent"));  // buffers, empty slots
        // Has to follow the initialisation, which leaves the slots empty. For the same reason the
        // derived fixtures run this SetUp before they add their own slots.
        SetSlot(id_ORVEX2_COM_GetModuleType, reinterpret_cast<void*>(&ModuleType));
        debug.clear();  // the binding's banner
    }
    void TearDown() override {
        FinalizeImportUnit();
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        SetDebugOutput({});
    }
    QStringList debug;
};

// A table case shows as its name in the test list.
#define PRINTS_ITS_NAME(Case) \
    void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ---- the shared oscillator operations go to the variant's export ----------------------------

struct DispatchCase {
    const char* name;
    // The ids expected for the plain oscillator and for the delay variant.
    int ckg, ckgx;
    std::function<int()> call;
};
// gtest finds PrintTo through the namespace of the type, so it has to be defined beside the
// struct.
PRINTS_ITS_NAME(DispatchCase)


class Dispatch : public Wrappers, public ::testing::WithParamInterface<DispatchCase> {
protected:
    void SetUp() override {
        Wrappers::SetUp();
#define BOTH(op) STAND_IN(ORVEX2_CKG_##op); STAND_IN(ORVEX2_CKGX_##op)
        BOTH(DecodeFreqTrigMode); BOTH(GetTriggerRange); BOTH(GetTriggerLevel); BOTH(SetTriggerLevel);
        BOTH(GetBurstLengthArray); BOTH(SetBurstLengthArray); BOTH(GetOutNSyncEnable); BOTH(SetOutNSyncEnable);
        BOTH(GetBurstValues); BOTH(SetBurstValues); BOTH(DecodeAUXINSequencerCtrl); BOTH(GetAUXIOSequencerCtrl);
        BOTH(SetAUXIOSequencerCtrl);
#undef BOTH
    }
};

TEST_P(Dispatch, ChoosesTheExportByModuleType) {
    const DispatchCase& c = GetParam();
    g.moduleType = kTypeCKG;
    EXPECT_EQ(c.call(), 0);
    g.moduleType = kTypeCKGX;
    EXPECT_EQ(c.call(), 0);
    g.moduleType = 0x70;  // any other type: the plain export, which refuses it itself
    EXPECT_EQ(c.call(), 0);
    // The three calls add up in order: plain, delay, then plain again for the foreign type.
    EXPECT_EQ(g.called, (std::vector<int>{c.ckg, c.ckgx, c.ckg}));
}

TEST_P(Dispatch, AFailedTypeQueryIsTheResultAndNothingIsCalled) {
    // The type itself still reads as a plain oscillator, so only the failed code can stop the
    // call.
    g.typeResult = ORVEX2_ERR_SLOT_NOT_IN_USE;
    EXPECT_EQ(GetParam().call(), ORVEX2_ERR_SLOT_NOT_IN_USE);
    EXPECT_TRUE(g.called.empty());
}

// Arguments for the tables below. Their lambdas capture nothing and are built before a test runs,
// so the outputs need static storage. The tests that use them check codes and calls, not what ends
// up in these variables.
int lengths[ORVEX2_CKG_BURSTS];
QString text;
int i1, i2;
uint8_t b1, b2;
uint16_t w1;
bool f1;

#define CASE(op, ...) \
    DispatchCase { #op, id_ORVEX2_CKG_##op, id_ORVEX2_CKGX_##op, [] { return W::ORVEX2_CKG_##op(0, 300, ##__VA_ARGS__); } }
INSTANTIATE_TEST_SUITE_P(
    Oscillators, Dispatch,
    ::testing::Values(CASE(DecodeFreqTrigMode, 2, text), CASE(GetTriggerRange, i1, i2), CASE(GetTriggerLevel, i1),
                      CASE(SetTriggerLevel, 500), CASE(GetBurstLengthArray, lengths),
                      CASE(SetBurstLengthArray, lengths), CASE(GetOutNSyncEnable, b1, b2, f1),
                      CASE(SetOutNSyncEnable, 3, 1, true), CASE(GetBurstValues, w1, b1, b2),
                      CASE(SetBurstValues, 10, 2, 1), CASE(DecodeAUXINSequencerCtrl, 1, text),
                      CASE(GetAUXIOSequencerCtrl, f1, b1), CASE(SetAUXIOSequencerCtrl, true, 2)),
    [](const auto& info) { return std::string(info.param.name); });
#undef CASE

// ---- an operation of one variant refuses a module of the other ------------------------------

struct RefusalCase {
    const char* name;
    int id;
    // The variant that must be turned away, and the code the wrapper then returns instead of a
    // library result.
    int refusedType, code;
    const char* debugText;
    std::function<int()> call;
};
PRINTS_ITS_NAME(RefusalCase)


class Refusal : public Wrappers, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override {
        Wrappers::SetUp();
        // The slots are filled even for the refusal test; with empty ones, a missing call would
        // not show that the wrapper held it back.
        STAND_IN(ORVEX2_CKG_GetFreqTrigMode); STAND_IN(ORVEX2_CKG_SetFreqTrigMode);
        STAND_IN(ORVEX2_CKGX_GetFreqTrigMode); STAND_IN(ORVEX2_CKGX_SetFreqTrigMode);
        STAND_IN(ORVEX2_CKGX_GetSeqOutputInfos); STAND_IN(ORVEX2_CKGX_SetSeqOutputInfos);
        STAND_IN(ORVEX2_CKGX_SynchronizeNow); STAND_IN(ORVEX2_CKGX_GetStatusError);
        STAND_IN(ORVEX2_CKGX_GetTrigSyncFreq); STAND_IN(ORVEX2_CKGX_GetDelayUnits); STAND_IN(ORVEX2_CKGX_GetFWVersion);
    }
};

TEST_P(Refusal, RefusesTheOtherVariantWithoutACall) {
    const RefusalCase& c = GetParam();
    g.moduleType = c.refusedType;
    EXPECT_EQ(c.call(), c.code);
    EXPECT_TRUE(g.called.empty());
    EXPECT_EQ(debug, QStringList{QString::fromLatin1(c.debugText)});
}

TEST_P(Refusal, CallsItsOwnVariant) {
    const RefusalCase& c = GetParam();
    // Two variants exist here, so the accepted type is the one that is not refused.
    g.moduleType = c.refusedType == kTypeCKG ? kTypeCKGX : kTypeCKG;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(g.called, std::vector<int>{c.id});
    EXPECT_TRUE(debug.isEmpty());
}

double d1;
uint32_t u1;

// The wrapper is expected to refuse a delay variant with -9011 and a debug line that names the
// export in full, so the text is put together from the operation's name.
#define CKG_ONLY(op, ...)                                                                                \
    RefusalCase {                                                                                        \
        "CKG_" #op, id_ORVEX2_CKG_##op, kTypeCKGX, -9011,                                                \
            "Error: --- CKG function \"ORVEX2_CKG_" #op "\" called for CKGX module!",                    \
            [] { return W::ORVEX2_CKG_##op(0, 300, __VA_ARGS__); }                                       \
    }
// The mirrored case with -9019. __VA_OPT__ adds the comma only when further arguments follow,
// which SynchronizeNow, with just device and slot, does not have.
#define CKGX_ONLY(op, ...)                                                                               \
    RefusalCase {                                                                                        \
        "CKGX_" #op, id_ORVEX2_CKGX_##op, kTypeCKG, -9019,                                               \
            "Error: --- CKGX function \"ORVEX2_CKGX_" #op "\" called for CKG module!",                   \
            [] { return W::ORVEX2_CKGX_##op(0, 300 __VA_OPT__(, ) __VA_ARGS__); }                        \
    }
INSTANTIATE_TEST_SUITE_P(
    Oscillators, Refusal,
    ::testing::Values(CKG_ONLY(GetFreqTrigMode, i1), CKG_ONLY(SetFreqTrigMode, 3),
                      CKGX_ONLY(GetFreqTrigMode, i1, f1), CKGX_ONLY(SetFreqTrigMode, 3, true),
                      CKGX_ONLY(GetSeqOutputInfos, 1, f1, f1, b1, f1, d1, b2),
                      CKGX_ONLY(SetSeqOutputInfos, 1, true, 3, false, 12.5, 7), CKGX_ONLY(SynchronizeNow),
                      CKGX_ONLY(GetStatusError, w1, i1), CKGX_ONLY(GetTrigSyncFreq, f1, i1),
                      CKGX_ONLY(GetDelayUnits, d1, b1), CKGX_ONLY(GetFWVersion, u1)),
    [](const auto& info) { return std::string(info.param.name); });
#undef CKG_ONLY
#undef CKGX_ONLY

TEST_F(Wrappers, ARefusedReadLeavesItsOutputsAlone) {
    STAND_IN(ORVEX2_CKGX_GetTrigSyncFreq);
    // The record's default type is the plain oscillator, so this call is refused. Both outputs
    // start with values other than false and 0, since a wrapper that cleared them first would
    // otherwise go unnoticed.
    bool stable = true;
    int frequency = 1234;
    EXPECT_EQ(W::ORVEX2_CKGX_GetTrigSyncFreq(0, 300, stable, frequency), -9019);
    EXPECT_TRUE(stable);
    EXPECT_EQ(frequency, 1234);
}

TEST_F(Wrappers, FirmwarePagesAreNotTypeTested) {
    STAND_IN(ORVEX2_CKGX_FWReadPage);
    STAND_IN(ORVEX2_CKGX_FWWritePage);
    // Set to fail so that a type query would show up as this code in place of the 0 expected
    // below.
    g.typeResult = ORVEX2_ERR_SLOT_NOT_IN_USE;
    T_CKGX_FW_PAGE page{};
    EXPECT_EQ(W::ORVEX2_CKGX_FWReadPage(0, 300, 0x3F01, page), 0);
    EXPECT_EQ(W::ORVEX2_CKGX_FWWritePage(0, 300, 0x3F01, page), 0);
    EXPECT_EQ(g.called, (std::vector<int>{id_ORVEX2_CKGX_FWReadPage, id_ORVEX2_CKGX_FWWritePage}));
    // Only the second call is left in the values, and the page is missing because it is not passed
    // as a number.
    EXPECT_EQ(g.values, (std::vector<double>{0, 300, 0x3F01}));
}

// ---- the burst divider: 8 bits on the plain oscillator, 16 on the delay variant -------------

struct DividerCase {
    int type;
    uint16_t divider;
    int result;
    // The result alone would not tell which of the two exports accepted the divider.
    int calledId;  // -1: nothing called
};

class Divider : public Wrappers, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(Divider, IsCheckedForThePlainOscillatorOnly) {
    const DividerCase& c = GetParam();
    STAND_IN(ORVEX2_CKG_SetBurstValues);
    STAND_IN(ORVEX2_CKGX_SetBurstValues);
    g.moduleType = c.type;
    EXPECT_EQ(W::ORVEX2_CKG_SetBurstValues(0, 300, c.divider, 0, 1), c.result);
    if (c.calledId < 0) {
        EXPECT_TRUE(g.called.empty());
    } else {
        EXPECT_EQ(g.called, std::vector<int>{c.calledId});
        // The divider must arrive whole. For 256 on the delay variant the list is 0, 300, 256, 0,
        // 1; cut to 8 bits the third value would be 0.
        EXPECT_EQ(g.values, (std::vector<double>{0, 300, static_cast<double>(c.divider), 0, 1}));
    }
}

// 1 and 255 are the ends of the plain oscillator's range, 0 and 256 their neighbours outside it,
// refused with -5009 before a call. On the delay variant the same 0 and 256 are passed on, since
// the wrapper leaves the check to the export.
INSTANTIATE_TEST_SUITE_P(Oscillators, Divider,
                         ::testing::Values(DividerCase{kTypeCKG, 0, -5009, -1}, DividerCase{kTypeCKG, 256, -5009, -1},
                                           DividerCase{kTypeCKG, 1, 0, id_ORVEX2_CKG_SetBurstValues},
                                           DividerCase{kTypeCKG, 255, 0, id_ORVEX2_CKG_SetBurstValues},
                                           DividerCase{kTypeCKGX, 256, 0, id_ORVEX2_CKGX_SetBurstValues},
                                           DividerCase{kTypeCKGX, 0, 0, id_ORVEX2_CKGX_SetBurstValues}));

// Writes a single byte for the divider, whereas the delay variant's function below writes two. The
// wrapper offers one uint16_t for both, so it has to widen the plain oscillator's byte itself.
int CkgBurstValues(int, int, uint8_t* divider, uint8_t* preSync, uint8_t* syncMask) {
    *divider = 200;
    *preSync = 3;
    *syncMask = 4;
    return 0;
}
int CkgxBurstValues(int, int, uint16_t* divider, uint8_t* preSync, uint8_t* syncMask) {
    *divider = 300;
    *preSync = 5;
    *syncMask = 6;
    return 0;
}

TEST_F(Wrappers, TheBurstDividerIsReadWidened) {
    SetSlot(id_ORVEX2_CKG_GetBurstValues, reinterpret_cast<void*>(&CkgBurstValues));
    SetSlot(id_ORVEX2_CKGX_GetBurstValues, reinterpret_cast<void*>(&CkgxBurstValues));
    uint16_t divider = 0;
    uint8_t preSync = 0, syncMask = 0;
    EXPECT_EQ(W::ORVEX2_CKG_GetBurstValues(0, 300, divider, preSync, syncMask), 0);
    EXPECT_EQ(divider, 200);
    EXPECT_EQ(preSync, 3);
    // The type changes between two calls of one test, so the second result also shows that the
    // wrapper asks for the type again.
    g.moduleType = kTypeCKGX;
    EXPECT_EQ(W::ORVEX2_CKG_GetBurstValues(0, 300, divider, preSync, syncMask), 0);
    EXPECT_EQ(divider, 300);
    EXPECT_EQ(syncMask, 6);
}

// ---- limits: what the export gets ------------------------------------------------------------

struct LimitCase {
    const char* name;
    std::function<int()> call;
    // Output pointers are left out, so a read shows just its inputs.
    std::vector<double> received;  // the plain arguments the export got
};
PRINTS_ITS_NAME(LimitCase)


class Limits : public Wrappers, public ::testing::WithParamInterface<LimitCase> {
protected:
    void SetUp() override {
        Wrappers::SetUp();
        STAND_IN(ORVEX2_CKG_DecodeAUXINSequencerCtrl);
        STAND_IN(ORVEX2_CKGX_DecodeAUXINSequencerCtrl);
        STAND_IN(ORVEX2_CKGX_GetSeqOutputInfos);
        STAND_IN(ORVEX2_CKGX_SetSeqOutputInfos);
        STAND_IN(ORVEX2_BPX_SetBeamPos);
        STAND_IN(ORVEX2_BPX_GetCalPointInfo);
        STAND_IN(ORVEX2_BPX_SetCalPointValues);
        STAND_IN(ORVEX2_SLV_SetGatingEnabled);
        STAND_IN(ORVEX2_HDX_SetPulseParameters);
        // The sequencer output operations are refused on a plain oscillator, so this type lets
        // every case of the table reach its export.
        g.moduleType = kTypeCKGX;
    }
};

TEST_P(Limits, AreAppliedBeforeTheCall) {
    const LimitCase& c = GetParam();
    // A value that had to be limited is not reported: the call still gives 0.
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(g.values, c.received);
}

int vertical, horizontal;
uint32_t wavelength, bandwidth;

// Most values are clamped to the range of the export's parameter: 300 becomes 255, -7 becomes 0,
// 40000 becomes 32767 and -40000 becomes -32768. Calibration point indexes stop at -1 from below,
// so -5 arrives as -1. Outputs count from 1 for the caller and from 0 for the export, so 8 arrives
// as 7. The gating mode is not clamped but cut to its low byte, 0x102 to 2. A trigger index of -1
// turns into the largest unsigned 32-bit number and so cannot pass for a real index.
INSTANTIATE_TEST_SUITE_P(
    Binding, Limits,
    ::testing::Values(
        LimitCase{"AuxInAbove", [] { return W::ORVEX2_CKG_DecodeAUXINSequencerCtrl(0, 300, 300, text); }, {255}},
        LimitCase{"AuxInBelow", [] { return W::ORVEX2_CKG_DecodeAUXINSequencerCtrl(0, 300, -7, text); }, {0}},
        LimitCase{"FirstOutputIsIndexZero",
                  [] { return W::ORVEX2_CKGX_GetSeqOutputInfos(0, 300, 1, f1, f1, b1, f1, d1, b2); }, {0, 300, 0}},
        LimitCase{"FineDelayAbove",
                  [] { return W::ORVEX2_CKGX_SetSeqOutputInfos(0, 300, 8, true, 3, false, 12.5, 300); },
                  {0, 300, 7, 1, 3, 0, 12.5, 255}},
        LimitCase{"FineDelayBelow",
                  [] { return W::ORVEX2_CKGX_SetSeqOutputInfos(0, 300, 2, false, 1, true, 0.0, -5); },
                  {0, 300, 1, 0, 1, 1, 0.0, 0}},
        LimitCase{"BeamPosition", [] { return W::ORVEX2_BPX_SetBeamPos(0, 400, 40000, -40000); },
                  {0, 400, 32767, -32768}},
        LimitCase{"CalibrationPointIndexes",
                  [] { return W::ORVEX2_BPX_GetCalPointInfo(0, 400, -5, 40000, wavelength, bandwidth, vertical, horizontal); },
                  {0, 400, -1, 32767}},
        LimitCase{"CalibrationPointValues", [] { return W::ORVEX2_BPX_SetCalPointValues(0, 400, -2, 7, -40000, 123); },
                  {0, 400, -1, 7, -32768, 123}},
        LimitCase{"GatingModeLowByte", [] { return W::ORVEX2_SLV_SetGatingEnabled(0, 500, 0x102); }, {0, 500, 2}},
        LimitCase{"NegativeTriggerIndexStaysOutOfRange", [] { return W::ORVEX2_HDX_SetPulseParameters(0, 600, -1, true); },
                  {0, 600, 4294967295.0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

class OutputNumber : public Wrappers, public ::testing::WithParamInterface<int> {};

TEST_P(OutputNumber, OutsideOneToEightIsRefusedBeforeTheTypeIsAsked) {
    STAND_IN(ORVEX2_CKGX_GetSeqOutputInfos);
    STAND_IN(ORVEX2_CKGX_SetSeqOutputInfos);
    g.typeResult = ORVEX2_ERR_SLOT_NOT_IN_USE;  // would be the answer if the type were asked
    const int output = GetParam();
    // The number is checked first, because the export would get output - 1, and 0 would have no
    // valid index.
    EXPECT_EQ(W::ORVEX2_CKGX_GetSeqOutputInfos(0, 300, static_cast<uint8_t>(output), f1, f1, b1, f1, d1, b2), -9910);
    EXPECT_EQ(W::ORVEX2_CKGX_SetSeqOutputInfos(0, 300, output, true, 1, false, 0.0, 0), -9910);
    EXPECT_TRUE(g.called.empty());
}

// The neighbours of the range 1 to 8, and the largest number the read's 8-bit parameter can carry.
INSTANTIATE_TEST_SUITE_P(Oscillators, OutputNumber, ::testing::Values(0, 9, 255));

// ---- 16-bit values come back sign-extended ---------------------------------------------------

int BeamPos(int, int, int16_t* v, int16_t* h) {
    *v = -5;
    *h = 7;
    return 0;
}
// The state is unsigned and the error signed, so only the second may be extended with its sign.
int StatusError(int, int, uint16_t* state, int16_t* error) {
    *state = 0x10;
    *error = -5116;
    return 0;
}
int GatingEnabled(int, int, uint8_t* mode) {
    *mode = 2;
    return 0;
}

TEST_F(Wrappers, SixteenBitOutputsAreSignExtended) {
    SetSlot(id_ORVEX2_BPX_GetBeamPos, reinterpret_cast<void*>(&BeamPos));
    SetSlot(id_ORVEX2_CKGX_GetStatusError, reinterpret_cast<void*>(&StatusError));
    SetSlot(id_ORVEX2_SLV_GetGatingEnabled, reinterpret_cast<void*>(&GatingEnabled));
    // The mode starts as -1, with all bits set. The export writes one byte; if it were given the
    // address of this int, the upper bytes would stay set and the result would not be 2.
    int v = 0, h = 0, error = 0, mode = -1;
    uint16_t state = 0;
    EXPECT_EQ(W::ORVEX2_BPX_GetBeamPos(0, 400, v, h), 0);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(h, 7);
    g.moduleType = kTypeCKGX;
    EXPECT_EQ(W::ORVEX2_CKGX_GetStatusError(0, 300, state, error), 0);
    EXPECT_EQ(state, 0x10);
    // Widened without its sign, -5116 would come back as 60420.
    EXPECT_EQ(error, -5116);
    EXPECT_EQ(W::ORVEX2_SLV_GetGatingEnabled(0, 500, mode), 0);
    EXPECT_EQ(mode, 2);
}

// ---- internal-only exports answer -9900 without the internal library ------------------------

struct GuardCase {
    const char* name;
    int id;
    std::function<int()> call;
};
PRINTS_ITS_NAME(GuardCase)


class InternalGuard : public Wrappers, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(InternalGuard, AnswersWithoutACallUnlessTheInternalLibraryIsLoaded) {
    const GuardCase& c = GetParam();
    // The slot stays filled through both halves of the test, so only the flag can decide between
    // -9900 and a call.
    SetSlot(static_cast<ExportId>(c.id), reinterpret_cast<void*>(&InternalStandIn));
    bInternalLibrary = false;
    EXPECT_EQ(c.call(), -9900);
    EXPECT_TRUE(g.called.empty());
    bInternalLibrary = true;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(g.called, std::vector<int>{-1});
}

// Outputs and records for the table below, at namespace scope because its lambdas capture nothing.
// They only have to fit the wrappers' parameters; the test does not read them.
T_KGD_VoltageRanges ranges;
T_BPX_MotorData motor;
T_BPX_FilterDscr filter;
float fl, powers[8], temperatures[8];
double coefficients[7];
int32_t r[9];

// Here too, operations with no argument beyond device and slot, such as RDX_OpenShutter, need the
// optional comma.
#define GUARD(name, ...) \
    GuardCase { #name, id_ORVEX2_##name, [] { return W::ORVEX2_##name(0, 300 __VA_OPT__(, ) __VA_ARGS__); } }
INSTANTIATE_TEST_SUITE_P(
    Binding, InternalGuard,
    ::testing::Values(GUARD(KGD_GetVoltageRanges, ranges), GUARD(KGD_GetVoltage, 3, w1, fl),
                      GUARD(KGD_GetTemperature, fl), GUARD(CKGX_Calibrate, 7), GUARD(TBX_SetBiasVoltage, 500),
                      GUARD(AGX_GetOutputStageControl, w1), GUARD(AGX_SetOutputStageControl, 500),
                      GUARD(BPX_GetAbsMotorPos, 0, 1, r[0]), GUARD(BPX_MoveMotor, 0, 1, -20),
                      GUARD(BPX_GetMotorName, 0, 1, text), GUARD(BPX_GetMotorData, 0, 1, motor),
                      GUARD(BPX_SetMotorData, 0, 1, motor), GUARD(BPX_ReInitMotor, 0, 1),
                      GUARD(BPX_GetFilterDscr, 1, filter), GUARD(BPX_GetFilterData, 1, true, coefficients),
                      GUARD(TRX_GetCorrRanges, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]),
                      GUARD(TRX_GetCorrParams, r[0], r[1], r[2]), GUARD(TRX_SetCorrParams, 1, 2, 3),
                      GUARD(HDT_GetControlValue, b1), GUARD(HDT_SetControlValue, 5), GUARD(RDX_GetShutterState, f1),
                      GUARD(RDX_OpenShutter), GUARD(RDX_SetTempCtrl, 25), GUARD(RDX_GetTempCtrlOK, f1),
                      GUARD(RDX_GetPowerDiodeCurrent, r[0], r[1], fl), GUARD(RDX_GetExternalTemp, r[0], r[1], fl),
                      GUARD(RDX_GetInternalTemp, fl), GUARD(RDX8_InitMeasurement, true), GUARD(RDX8_SendTrigger),
                      GUARD(RDX8_GetMeasurementData, powers, temperatures)),
    [](const auto& info) { return std::string(info.param.name); });
#undef GUARD

// Builds each coefficient from the arguments, so the results also show which filter and edge
// arrived: filter 2 with the lower edge gives 21 to 27.
int FilterData(int, int, uint8_t filter, uint8_t lowerEdge, double* coefficients) {
    for (int k = 0; k < 7; ++k) coefficients[k] = filter * 10 + lowerEdge + k;
    return 0;
}

TEST_F(Wrappers, TheEdgeFilterReadHasRoomForAllSevenCoefficients) {
    SetSlot(id_ORVEX2_BPX_GetFilterData, reinterpret_cast<void*>(&FilterData));
    bInternalLibrary = true;
    double c[7] = {};
    EXPECT_EQ(W::ORVEX2_BPX_GetFilterData(0, 400, 2, true, c), 0);
    EXPECT_EQ(c[0], 21);
    // The last of the seven; a wrapper that provided or copied fewer would leave 0 here.
    EXPECT_EQ(c[6], 27);
}

// ---- records, Booleans and texts -------------------------------------------------------------

int SlvConstants(int, int, T_SLV_Constants* c) {
    // Checked inside the export's replacement, because only there can the record be seen as the
    // wrapper prepared it. The test passes it zeroed, so the blanks must come from the wrapper.
    // EXPECT is used since gtest's ASSERT macros return without a value, which does not compile in
    // a function that returns int.
    EXPECT_STREQ(c->SelvinModuleID, "      ");
    EXPECT_STREQ(c->SelvinModuleType, "        ");
    EXPECT_STREQ(c->SelvinFWVers, "           ");
    c->bInitialized = 1;
    return 0;
}

TEST_F(Wrappers, TheConstantsRecordIsCheckedAndItsTextsPrefilled) {
    SetSlot(id_ORVEX2_SLV_GetConstants, reinterpret_cast<void*>(&SlvConstants));
    // Refused ahead of the call; the function in the slot would otherwise write through the null
    // pointer.
    EXPECT_EQ(W::ORVEX2_SLV_GetConstants(0, 500, nullptr), -9910);
    T_SLV_Constants constants{};
    EXPECT_EQ(W::ORVEX2_SLV_GetConstants(0, 500, &constants), 0);
    EXPECT_EQ(constants.bInitialized, 1);
}

// Writes its output even when the answer is an error, as PumpState does, so a wrapper that copied
// it without looking at the result would be noticed.
int FiberFail(int, int, uint8_t* failed) {
    *failed = 1;
    return g.answer;
}
int PumpState(int, int, uint8_t* state, uint8_t* mode) {
    *state = 1;
    *mode = 1;
    return g.answer;
}

TEST_F(Wrappers, PumpFlagsAreWrittenOnlyWhenTheCallSucceeded) {
    SetSlot(id_ORVEX2_AGX_GetFiberAmplifierFail, reinterpret_cast<void*>(&FiberFail));
    SetSlot(id_ORVEX2_AGX_GetPumpPowerState, reinterpret_cast<void*>(&PumpState));
    bool failed = false, eco = false, automatic = false;
    g.answer = -7013;
    EXPECT_EQ(W::ORVEX2_AGX_GetFiberAmplifierFail(0, 200, failed), -7013);
    EXPECT_EQ(W::ORVEX2_AGX_GetPumpPowerState(0, 200, eco, automatic), -7013);
    // Both functions did write 1, but with -7013 as the result the wrappers must leave the
    // caller's flags as they were.
    EXPECT_FALSE(failed || eco || automatic);
    g.answer = 0;
    EXPECT_EQ(W::ORVEX2_AGX_GetFiberAmplifierFail(0, 200, failed), 0);
    EXPECT_EQ(W::ORVEX2_AGX_GetPumpPowerState(0, 200, eco, automatic), 0);
    EXPECT_TRUE(failed && eco && automatic);
}

// A comparison with 1, or a look at the lowest bit alone, would read this value as false.
int BooleanByte(int, int, uint8_t* flag) {
    *flag = 0x80;  // any byte other than 0 is True
    return 0;
}

TEST_F(Wrappers, ABooleanByteOtherThanZeroIsTrue) {
    SetSlot(id_ORVEX2_KGD_GetLaserLocked, reinterpret_cast<void*>(&BooleanByte));
    bool locked = false;
    EXPECT_EQ(W::ORVEX2_KGD_GetLaserLocked(0, 100, locked), 0);
    EXPECT_TRUE(locked);
}

QByteArray g_productSeen, g_serialSeen;
int OpenDevice(int, char* product, char* serial) {
    // The two buffers carry the filters in and the device's texts out. The filters have to be
    // copied before strcpy overwrites them.
    g_productSeen = product;
    g_serialSeen = serial;
    std::strcpy(product, "Orvex II");
    std::strcpy(serial, "OX2-0001");
    return 0;
}

TEST_F(Wrappers, OnlyTheOpenCallTrimsItsFiltersAndBothReturnTheDevicesTexts) {
    SetSlot(id_ORVEX2_USB_OpenDevice, reinterpret_cast<void*>(&OpenDevice));
    // The same function serves both slots, so a difference in what it sees comes from the
    // wrappers.
    SetSlot(id_ORVEX2_USB_OpenGetSerNumAndClose, reinterpret_cast<void*>(&OpenDevice));
    QString product = "  Orvex II  ", serial = " OX2 ";
    EXPECT_EQ(W::ORVEX2_USB_OpenDevice(0, product, serial), 0);
    EXPECT_EQ(g_productSeen, "Orvex II");
    EXPECT_EQ(g_serialSeen, "OX2");
    EXPECT_EQ(product, "Orvex II");
    EXPECT_EQ(serial, "OX2-0001");
    // Only the product is set back. The serial still holds what the first call returned, which is
    // why the second call is expected to pass "OX2-0001" on.
    product = "  Orvex II  ";
    EXPECT_EQ(W::ORVEX2_USB_OpenGetSerNumAndClose(0, product, serial), 0);
    EXPECT_EQ(g_productSeen, "  Orvex II  ");
    EXPECT_EQ(g_serialSeen, "OX2-0001");
}

int ModeText(int, int, int, char* text) {
    // Copies exactly the nine characters, so the end of the text depends on what the buffer held
    // before.
    std::memcpy(text, "mode text", 9);  // no zero of its own
    return 0;
}

TEST_F(Wrappers, TextsComeBackThroughTheZeroedBuffer) {
    SetSlot(id_ORVEX2_SLV_DecodeOperationMode, reinterpret_cast<void*>(&ModeText));
    // Fills the whole buffer, leaving no zero in it. If the wrapper did not clear it first, the
    // text would run on into the x characters after "mode text".
    std::memset(TextBuffer1, 'x', TextBufferSize);  // left over from an earlier call
    QString mode;
    EXPECT_EQ(W::ORVEX2_SLV_DecodeOperationMode(0, 500, 1, mode), 0);
    EXPECT_EQ(mode, "mode text");
}

}  // namespace
