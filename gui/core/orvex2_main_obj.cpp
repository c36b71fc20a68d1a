/*
 * Brings a laser device up and keeps its module frames. A Walk over the USB indices chooses
 * FDevIdx; Init then has InitDevice open that device, read its map and family, and build one frame
 * per suitable module, after which FinalLayout sizes the window. The preset and Apply methods go
 * through OrvexFrames, the list those frames are kept in. Init only appends to that list, so
 * Clear, which closes the device and deletes the frames, has to come before another Init. Library
 * calls return 0 for success, and progress goes to the protocol when there is one.
 */
#include "orvex2_main_obj.h"

#include "color_panel.h"
#include "frame_factory.h"
#include "frm_orvex2.h"
#include "frm_template.h"
#include "binding/lib_text.h"
#include "message_boxes.h"
#include "protocol_lines.h"
#include "splash_screen.h"
#include "style_manager.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

// The substring, or the alternative where there is one, is looked for in the device's USB
// descriptors; the width is the preferred window width for that member.
struct FamilyRow {
    TFamilyMember member;
    const char* appearance;
    const char* substring;
    const char* alternative;  // or null
    int width;
};

// The rows must stand in the order of the enum's values, because FamilyOf picks them by position.
// Their order also decides between several matches, see InitDevice.
constexpr std::array<FamilyRow, 9> kFamily = {{
    {ofmKLD61x, "Orvex II", "Orvex II", nullptr, 1200},
    {ofmKLD630, "Orvex KLD 630", "KLD 630", nullptr, 1200},
    {ofmQuenra, "Quenra", "Quenra", nullptr, 1200},
    {ofmKyrel_Dovan, "Kyrel/IR", "Kyrel", "Dovan", 1200},
    {ofmSelvin, "Selvin", "Selvin", nullptr, 1200},
    {ofmZantor, "Zantor", "Zantor", nullptr, 1200},
    {ofmFennic, "Fennic", "Fennic", nullptr, 1200},
    {ofmMirax, "QTL 250", "QTL 250", nullptr, 1400},
    {ofmVMLaserTestSite, "VM Inhouse Laser Test Site", "VMintLTS", nullptr, 1025},
}};

// Does not look at the row's own member field; a value beyond the table makes at() throw.
const FamilyRow& FamilyOf(TFamilyMember m) { return kFamily.at(static_cast<size_t>(m)); }

// Group captions of the caption pass; null keeps the frame's captions.
struct CaptionRow {
    int type;
    const char* caption;
};
// Types whose caption depends on the frame's properties or that share one caption are handled in
// CaptionPass itself.
constexpr std::array<CaptionRow, 5> kCaptions = {{
    {0x40, "Main Controller"}, {0x42, "HDT 614  HDX-Tester"}, {0x45, "Pump Control"}, {0x70, "Laser Driver"},
    {0x71, "Trigger"}}};

// Added to the preferred and to the content width when the debug view is on, so that both stay
// comparable in FinalLayout.
constexpr int kLogPanelWidth = 453;
constexpr int kDelayOscillatorExtra = 224;
const QString kBlanks8 = QStringLiteral("        ");

QString Decoded(int code) { return W::DecodedError(code); }

// A failed call that start-up survives, with its code and text, for the protocol.
QString FailureLine(const QString& indent, const QString& what, int code) {
    return indent + what + QStringLiteral(": error %1, \"%2\"").arg(code).arg(Decoded(code));
}

// Null is accepted, so the result of findChild can be passed straight in. A widget that is neither
// a group box nor a colour panel gets the text as a dynamic property.
void SetCaption(QWidget* w, const QString& caption) {
    if (!w) return;
    if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(caption);
    else if (auto* panel = qobject_cast<TColorPanel*>(w))
        panel->SetCaption(caption);
    else
        w->setProperty("Caption", caption);
}

// Without a primary screen a width of 1920 is assumed, so that the layout sums still work.
int ScreenWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 1920;
}

}  // namespace

TOrvex2_MainObj::TOrvex2_MainObj() {
    // Must be set before LoadStyles, which searches in this folder. It ends with a separator, or
    // is empty when no application object exists.
    AppFilePath = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QDir::separator() : QString();
    LoadStyles();
    FLibVersion = kBlanks8;
    FOrvexSerNo = kBlanks8;
    FFWVersion = kBlanks8;
    FormatSettings_enUS = W::EnglishFormatSettings;
}

TOrvex2_MainObj::~TOrvex2_MainObj() = default;

// The style files beside the program; their warning boxes come from the style manager.
void TOrvex2_MainObj::LoadStyles() {
    const StyleManager::TProgramStyles styles = StyleManager::LoadProgramStyles(AppFilePath);
    ssh = styles.ssh;
    WindowsStyleIdx = styles.WindowsStyleIdx;
    DarkThemeIndex = styles.DarkThemeIndex;
    BrightThemeIndex = styles.BrightThemeIndex;
    StyleIdx = styles.StyleIdx;
}

// Without a protocol the line is dropped, so callers need not check for one.
void TOrvex2_MainObj::Log(const QString& line) {
    if (FProtocol) FProtocol->Add(line);
}

void TOrvex2_MainObj::LogLines(const QStringList& lines) {
    for (const QString& l : lines) Log(l);
}

// Ignores the current mode and values outside 0 to 2. The mode is read back after setting, so the
// field holds what the device reports; if either call fails, it keeps its old value.
void TOrvex2_MainObj::SetFWWorkingMode(int mode) {
    if (mode == FFWWorkingMode || mode < 0 || mode > 2) return;
    if (W::ORVEX2_FWR_SetWorkingMode(FDevIdx, static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(mode)) == 0) {
        W::T_ORVEX2_FWR_WORKINGMODE read = ORVEX2_FWR_WORKINGMODE_STAY_PERMANENT;
        if (W::ORVEX2_FWR_GetWorkingMode(FDevIdx, read) == 0) FFWWorkingMode = read;
    }
}

void TOrvex2_MainObj::ShowDeviceInTitle(const QString& indent) {
    if (FMainForm) FMainForm->setWindowTitle(indent + FAppearance + QStringLiteral("   SerNo.: ") + FOrvexSerNo);
}

void TOrvex2_MainObj::EnableMainControls(bool enable) {
    if (FMainForm) FMainForm->pnlRight->setEnabled(enable);
}

// Keeps the member, its display name, the window title and the splash text in step, so the family
// should be changed only through here.
void TOrvex2_MainObj::SetFamilyMember(TFamilyMember member) {
    FFamilyMember = member;
    FAppearance = QString::fromLatin1(FamilyOf(member).appearance);
    ShowDeviceInTitle(QStringLiteral("   "));
    if (SplashForm)
        SplashForm->SetMainText(QString::fromLatin1(FRestart ? "Starting" : "Scanning") + QStringLiteral(" ") +
                                FAppearance + QStringLiteral(" ..."));
}

int TOrvex2_MainObj::Init(bool bCreateModules, bool bRestart, bool bDebugVis, bool bVerbose, QWidget* pnl1,
                          QWidget* pnl2, bool bImmediate, bool bVoltageMode, bool bFWUpdatesEnabled,
                          bool bRunningOnWine) {
    // A single panel serves for both hosts; this happens before the panels are stored, as frames
    // are later placed by the stored ones.
    if (pnl1 && !pnl2) pnl2 = pnl1;
    FOrvexPnl1 = pnl1;
    FOrvexPnl2 = pnl2;
    FImmediate = bImmediate;
    FVoltageMode = bVoltageMode;
    FFWUpdatesEnabled = bFWUpdatesEnabled;
    FCreateModules = bCreateModules;
    FRunningOnWine = bRunningOnWine;
    FDebugVis = bDebugVis;
    FVerbose = bVerbose;
    FRestart = bRestart;
    // CreateModuleFrames only fills this when it is null, so a pointer from an earlier start would
    // otherwise stay.
    FMainKGD = nullptr;
    int preferredWidth = 1200;
    int contentWidth = 0;
    // FinalLayout of an earlier start left a maximum width, which would clamp the resize in
    // InitDevice.
    if (FMainForm) FMainForm->setMaximumWidth(QWIDGETSIZE_MAX);
    // The form is sized for what was found on every way out, also when a frame raises.
    int result = 0;
    try {
        result = InitDevice(preferredWidth, contentWidth);
    } catch (...) {
        // The exception goes on to the caller unchanged once the window has been sized for the
        // frames built so far.
        FinalLayout(preferredWidth, contentWidth);
        throw;
    }
    FinalLayout(preferredWidth, contentWidth);
    return result;
}

// Init from the protocol head on: opens the device, reads its state and map and builds the
// frames; the widths grow with what it finds.
int TOrvex2_MainObj::InitDevice(int& preferredWidth, int& contentWidth) {
    const bool bRestart = FRestart, bImmediate = FImmediate, bDebugVis = FDebugVis, bCreateModules = FCreateModules;
    int result = 0;
    if (FProtocol) FProtocol->Clear();
    Log(QString());
    Log(ProtocolRuleLine());
    Log(QStringLiteral("     Velmora Laser Driver  Init : "));
    Log(ProtocolRuleLine());
    Log(QString());
    Log(QStringLiteral("     Initialised with") + QString::fromLatin1(bRestart ? " " : "out ") + QStringLiteral("restart"));
    Log(QStringLiteral("     Values will change ") +
        (bImmediate ? QStringLiteral("immediately") : QStringLiteral("on \"Apply\"")));
    Log(QString());

    FLibVersion = W::strLibVersion;
    FLibUSBVers = W::strUSBVersion;
    Log(QStringLiteral("     Lib-Version   = ") + FLibVersion +
        (FLibUSBVers.isEmpty() ? QString() : QStringLiteral(" / USB-Lib: ") + FLibUSBVers));
    LogLines(LibVersionWarning(FLibVersion));
    Log(QString());
    Log(QString());

    // The default for a device whose descriptors match no row of the table.
    SetFamilyMember(ofmKLD61x);
    FProductModel.clear();
    FOrvexSerNo.clear();
    result = W::ORVEX2_USB_OpenDevice(FDevIdx, FProductModel, FOrvexSerNo);
    // Copies the firmware's last error into the FFWErr fields. It is used on the failing way out
    // as well as after a successful open.
    const auto readLastError = [this] {
        W::ORVEX2_FWR_GetLastError(FDevIdx, FFWErrCode, FFWErrPhase, FFWErrLoc, FFWErrSlot, FFWErrCondStr);
        W::ORVEX2_FWR_DecodeErrPhaseName(FFWErrPhase, FFWErrPhaseStr);
        FFWErrString = Decoded(FFWErrCode);
    };
    // A device that is already open is usable and start-up goes on; the result is overwritten by
    // the map read below.
    if (result != 0 && result != ORVEX2_ERR_ALREADY_OPEN) {
        FErrString = Decoded(result);
        readLastError();
        return result;
    }
    readLastError();
    W::ORVEX2_FWR_GetVersion(FDevIdx, FFWVersion);
    W::ORVEX2_USB_GetStrDescriptor(FDevIdx, FDescriptors);
    W::T_ORVEX2_FWR_WORKINGMODE startMode = ORVEX2_FWR_WORKINGMODE_STAY_PERMANENT;
    W::ORVEX2_FWR_GetWorkingMode(FDevIdx, startMode);
    // The restart flag is handed to the library here. The count read bounds the loop over the map
    // entries later.
    result = W::ORVEX2_FWR_GetModuleMap(FDevIdx, bRestart, FModuleCount);
    if (result != 0) {
        FErrString = Decoded(result);
        return result;
    }

    Log(QStringLiteral("     Dev.-Inst.    = ") + QString::number(FDevIdx));
    Log(QStringLiteral("     Serial Number = '") + FOrvexSerNo + QStringLiteral("'"));
    // Logs the four descriptors as one list: the first line carries the heading, the others are
    // indented, and only the last has no comma.
    for (uint8_t idx = 1; idx <= 4; ++idx) {
        QString text;
        W::ORVEX2_USB_GetStrDescrByIdx(FDevIdx, idx, text);
        const QString head = idx == 1 ? QStringLiteral("     Descriptors   = '") : QStringLiteral("                     '");
        Log(head + text + (idx == 4 ? QStringLiteral("'") : QStringLiteral("',")));
    }
    Log(QStringLiteral("     FW-Version    = ") + FFWVersion);
    LogLines(FirmwareVersionWarning(FFWVersion));
    Log(QString());
    Log(QString());
    Log(QStringLiteral("     Working-Mode:"));
    Log(QStringLiteral("       Startmode   = ") + QString::number(startMode));
    // A mode given by the switch replaces the wanted mode; without one the field keeps what it
    // had.
    if (FModeSwitch) FFWWorkingMode = *FModeSwitch;
    // The device is written to only when it runs in another mode than the wanted one.
    if (startMode != FFWWorkingMode) SetStartWorkingMode(startMode);
    Log(QString());
    Log(ProtocolRuleLine());
    Log(QString());

    // There is no break, so with several hits the last row wins. With none, the default family and
    // the width of 1200 stay.
    for (const FamilyRow& row : kFamily) {
        const bool hit = FDescriptors.contains(QLatin1String(row.substring)) ||
                         (row.alternative && FDescriptors.contains(QLatin1String(row.alternative)));
        if (hit) {
            SetFamilyMember(row.member);
            preferredWidth = row.width;
        }
    }
    if (bDebugVis) preferredWidth += kLogPanelWidth;
    // A first size, before the frames are known: a preferred 1200 is used on a screen of 1920,
    // while a screen of 1024 gives 1014.
    if (FMainForm) FMainForm->resize(preferredWidth < ScreenWidth() ? preferredWidth : ScreenWidth() - 10,
                                     FMainForm->height());

    // From here on the device and its map are known: what fails is logged and start-up goes on.
    int backplaneType = 0;
    // Slot -1 stands for the frame itself here, and a nonzero code enters the branch. The failure
    // is only logged.
    if (const int r = W::ORVEX2_COM_GetModuleType(FDevIdx, -1, true, backplaneType))
        Log(FailureLine(QStringLiteral("     "), QStringLiteral("Frame type not read"), r));
    QString frameName;
    W::ORVEX2_COM_DecodeModuleType(backplaneType, frameName);
    // The size is taken from the decoded type name; a name without "small" counts as a large
    // frame.
    FSmallFrame = frameName.contains(QStringLiteral("small"));
    Log(QStringLiteral("     ") + QString::fromLatin1(FSmallFrame ? "Small" : "Large") + QStringLiteral(" Orvex Frame;"));
    Log(QStringLiteral("     Modules Count = ") + QString::number(FModuleCount));

    if (bCreateModules) {
        // The base to which each module frame adds its width: 208, or 661 with the log panel.
        contentWidth = 208 + (bDebugVis ? kLogPanelWidth : 0);
        result = CreateModuleFrames(preferredWidth, contentWidth);
        // Runs only after all frames are built, as it walks the finished list and looks for their
        // child widgets.
        if (result == 0) CaptionPass();
    }
    return result;
}

// The device's mode as the start wants it (the switch, else 0); a refusal is logged and the
// wanted mode follows the device's.
void TOrvex2_MainObj::SetStartWorkingMode(int startMode) {
    const int r = W::ORVEX2_FWR_SetWorkingMode(FDevIdx, static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(FFWWorkingMode));
    if (r == 0) {
        Log(QStringLiteral("       Set to Mode = ") + QString::number(FFWWorkingMode));
        return;
    }
    Log(FailureLine(QStringLiteral("       "), QStringLiteral("Set to Mode ") + QString::number(FFWWorkingMode) +
                                                   QStringLiteral(" refused"),
                    r));
    // The read-back decides what is kept. If it fails too, the mode is set again to the start
    // mode, since the failed call may have touched the variable.
    W::T_ORVEX2_FWR_WORKINGMODE mode = static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(startMode);
    if (W::ORVEX2_FWR_GetWorkingMode(FDevIdx, mode) != 0) mode = static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(startMode);
    FFWWorkingMode = mode;
    Log(QStringLiteral("       Mode stays  = ") + QString::number(FFWWorkingMode));
}

// One frame per primary map entry whose type has a registered frame class. Only a failing map
// entry, module type or uptime read ends start-up; a module whose laser head cannot be read is
// logged and gets no frame, wherever it sits in the map.
int TOrvex2_MainObj::CreateModuleFrames(int& preferredWidth, int& contentWidth) {
    for (int j = 0; j < FModuleCount; ++j) {
        int status = 0;
        int slot = 0;
        bool isPrimary = false, isBackplane = false, hasUptime = false;
        // The map index j and the slot are different numbers: this call gives the slot and the
        // flags for an entry, and the calls by slot below depend on it.
        status = W::ORVEX2_FWR_GetModuleInfoByMapIdx(FDevIdx, j, slot, isPrimary, isBackplane, hasUptime);
        if (SplashForm) SplashForm->SetCompileText(QString::asprintf("looking for modules in Slot %3.3d...", slot));
        if (status != 0) return status;
        // Entries that are not primary get no turn of their own; a laser head is asked for through
        // the slot of its primary module.
        if (!isPrimary) continue;

        int type = 255;
        // The first map entry is asked for with slot -1, the same address InitDevice uses for the
        // frame type, and the others with their own slot.
        status = W::ORVEX2_COM_GetModuleType(FDevIdx, j == 0 ? -1 : slot, true, type);
        QString name;
        W::ORVEX2_COM_DecodeModuleType(type, name);
        // These two codes skip the entry; any other failure of the type read ends start-up.
        if (status == -9008 || status == -9009) {
            status = 0;
            continue;
        }
        if (status != 0) {
            FErrString = Decoded(status);
            return status;
        }
        if (SplashForm) SplashForm->SetLinesText(name + QStringLiteral(" module found."));
        QString serial;
        // A serial number that cannot be read only costs the two protocol lines. For the first
        // entry the serial of the whole device is logged instead of the one just read.
        if (W::ORVEX2_COM_GetSerialNumber(FDevIdx, slot, true, serial) == 0) {
            Log(QString());
            Log(QString::asprintf(" %3.3d Serial Number = '", slot) + (j == 0 ? FOrvexSerNo : serial).trimmed() +
                QStringLiteral("'"));
            Log(QStringLiteral("     Module Type   = \"") + name + QStringLiteral("\""));
        }
        // Passing false instead of true as the third argument addresses the laser head of the same
        // slot.
        bool hasSecondary = false;
        status = W::ORVEX2_COM_HasSecondaryModule(FDevIdx, slot, hasSecondary);
        if (status == 0 && hasSecondary) {
            QString secondSerial;
            status = W::ORVEX2_COM_GetSerialNumber(FDevIdx, slot, false, secondSerial);
            if (status == 0) Log(QString::asprintf("     SecMod. SerNo = '%8s'", W::ToLibText(secondSerial.trimmed()).constData()));
        }
        if (hasUptime) {
            uint32_t t0 = 0, t1 = 0, t2 = 0;
            status = W::ORVEX2_FWR_GetUptimeInfoByMapIdx(FDevIdx, j, t0, t1, t2);
            if (status != 0) {
                FErrString = Decoded(status);
                return status;
            }
            LogLines(UptimeLines(j, slot, t0, t1, t2));
        }
        // Placed after the protocol lines, so a backplane is logged with its serial and uptime but
        // gets no frame.
        if (isBackplane) continue;
        // The two presets shown in the window are taken from the module in slot 0 alone, not
        // gathered from all modules.
        if (slot == 0 && FMainForm) {
            for (int preset = 1; preset <= 2; ++preset) {
                bool filled = false;
                QString comment;
                W::ORVEX2_COM_GetPresetInfo(FDevIdx, 0, true, preset, filled, comment);
                FMainForm->ShowPreset(preset, filled, comment);
            }
        }
        if (status != 0) {
            Log(FailureLine(QStringLiteral("     "),
                            QString::asprintf("Module %d in slot %3.3d gets no frame, its laser head", j, slot), status));
            continue;
        }

        // A type without a registered class is passed over silently, whereas a registered class
        // without a constructor is logged below.
        const TFrameClassRow* row = FrameClassFor(type);
        if (!row) continue;
        // The module found overrules the family guessed from the descriptors. The second test
        // avoids setting title and splash again when the family already fits.
        if (row->effect == TFrameSideEffect::Mirax && FFamilyMember != ofmMirax) {
            SetFamilyMember(ofmMirax);
            preferredWidth = FamilyOf(ofmMirax).width;
        }
        // Each such module widens the preferred width, so 1200 becomes 1424 with one of them.
        if (row->effect == TFrameSideEffect::DelayOscillator) preferredWidth += kDelayOscillatorExtra;
        const TFrameConstructor create = FrameConstructorFor(row->className);
        QWidget* host = row->host == THostPanel::First ? FOrvexPnl1.data() : FOrvexPnl2.data();
        if (!create) {
            Log(MissingFrameClassLine(*row, slot, name));
            continue;
        }
        TFrmTemplate* frame = create(host, type);
        if (!frame) continue;
        // Entered in the list before its Init, so that a frame whose Init throws is still found
        // and deleted by Clear.
        OrvexFrames.append(frame);
        // With several main controllers the first in map order is kept.
        if (row->effect == TFrameSideEffect::MainController && !FMainKGD) FMainKGD = frame;
        // The host grows by each frame it receives, so that frames lined up from the left are not
        // squeezed. A null host is possible and skipped.
        if (host) host->setMinimumWidth(host->minimumWidth() + frame->width());
        frame->Init(this, type, host, Qt::AlignLeft, FDevIdx, slot, j, FImmediate, FFWUpdatesEnabled, false);
        contentWidth += frame->width();
    }
    return 0;
}

// Captions by role for the family members 1 to 6. A visible laser whose device type cannot be
// read keeps a blank footer; the failure is logged.
void TOrvex2_MainObj::CaptionPass() {
    // Compares by enum order, so the members from ofmKLD630 to ofmFennic must stay contiguous. The
    // first member and those after Fennic keep the frames' own captions.
    if (FFamilyMember < ofmKLD630 || FFamilyMember > ofmFennic) return;
    if (FMainForm && FMainForm->PresetsFrame) FMainForm->PresetsFrame->setTitle(QStringLiteral(" "));
    for (TFrmTemplate* frame : OrvexFrames) {
        const int type = frame->ObjTypeCode();
        QString caption;
        for (const CaptionRow& row : kCaptions)
            if (row.type == type) caption = QString::fromLatin1(row.caption);
        // These captions depend on properties of the frame. A property that is not set reads as
        // false or 0, which gives "Laser Beam Coupling" here and "Laser" for type 0x74.
        if (type == 0x44)
            caption = frame->property("HasWLSelector").toBool() ? QStringLiteral("Wavelength Selection")
                                                                 : QStringLiteral("Laser Beam Coupling");
        if (type == 0x72 || type == 0x73) caption = QStringLiteral("Kyrel/IR");
        if (type == 0x74)
            caption = frame->property("WL_Count").toInt() > 1 ? QStringLiteral("Multi Color Laser") : QStringLiteral("Laser");
        // Types without a caption of their own are left untouched, footer and slot frame included.
        if (caption.isEmpty()) continue;
        SetCaption(frame->findChild<QWidget*>(QStringLiteral("SlotFrame")), QStringLiteral(" "));
        QWidget* footer = frame->findChild<QWidget*>(QStringLiteral("pnlFooter"));
        // The footer of these two types shows the device type read from the module. Type 0x70
        // keeps its footer, and the remaining captioned types get a blank one.
        if (type == 0x72 || type == 0x73) {
            QString deviceType;
            bool cw = false, fan = false;
            const int status = W::ORVEX2_KYR_DOV_GetDeviceType(FDevIdx, frame->SlotNr(), deviceType, cw, fan);
            if (status != 0)
                Log(FailureLine(QStringLiteral("     "),
                                QString::asprintf("Device type in slot %3.3d not read", frame->SlotNr()), status));
            SetCaption(footer, status == 0 ? deviceType : QStringLiteral(" "));
        } else if (type != 0x70) {
            SetCaption(footer, QStringLiteral(" "));
        }
        QWidget* typeFrame = frame->findChild<QWidget*>(QStringLiteral("pnlTypeFrame"));
        SetCaption(typeFrame, caption);
        // Only panels directly inside the type frame take the caption; deeper ones keep theirs.
        if (typeFrame)
            for (TColorPanel* panel : typeFrame->findChildren<TColorPanel*>(QString(), Qt::FindDirectChildrenOnly))
                panel->SetCaption(caption);
    }
}

// Takes the smaller of preferred and content width if it fits the screen. On a screen of 1920,
// preferred 1200 with content 1500 gives 1200, with content 900 it gives 900, and 2000 with 2500
// gives 1910.
void TOrvex2_MainObj::FinalLayout(int preferredWidth, int contentWidth) {
    if (!FMainForm) return;
    const int screen = ScreenWidth();
    int width = screen - 10;
    if (preferredWidth < screen && preferredWidth < contentWidth)
        width = preferredWidth;
    else if (contentWidth < screen)
        width = contentWidth;
    FMainForm->resize(width, FMainForm->height());
    // Stops the user from widening the window beyond its content; the next Init lifts this limit
    // first.
    FMainForm->setMaximumWidth(contentWidth + 3);
    // Places the About button 6 pixels right of the device button, or 95 when the internal library
    // is in use.
    if (FMainForm->btnSelectDevice && FMainForm->btnAbout)
        FMainForm->btnAbout->move(FMainForm->btnSelectDevice->x() + FMainForm->btnSelectDevice->width() + 6 +
                                      (W::bInternalLibrary ? 89 : 0),
                                  FMainForm->btnAbout->y());
}

// ---- device walks ----------------------------------------------------------------------------

bool TOrvex2_MainObj::Walk(TWalk kind, const QString& product, const QString& serial, int& outIndex,
                           bool bBreakOnFirstMatch) {
    outIndex = -1;
    bool found = false;
    FInstList.clear();
    for (int i = 0; i < 8; ++i) {
        bool isOpen = false;
        W::ORVEX2_USB_IsOpenDevice(i, isOpen);
        // Closes whatever was open, the device in use included, so a walk must be followed by a
        // new open, as Init does.
        if (isOpen) W::ORVEX2_USB_CloseDevice(i);
        // Both strings go into the probe as a filter, empty where the kind does not filter, and
        // are afterwards read as the found device's product and serial number.
        QString p = (kind == TWalk::ByProduct || kind == TWalk::ByProductSerNo) ? product : QString();
        QString s = (kind == TWalk::ByProductSerNo || kind == TWalk::BySerNo) ? serial : QString();
        const int r = W::ORVEX2_USB_OpenGetSerNumAndClose(i, p, s);
        const bool current = s == FOrvexSerNo;
        bool listed = false, compared = false, stop = false;
        QChar mark = ' ';
        // "Listed" puts the device into the list, "compared" lets it match. The mark is a star for
        // the device whose serial is the current one, a dash for one that cannot be taken. A busy
        // device is listed but never chosen.
        if (kind == TWalk::First) {
            if (r == 0) {
                listed = compared = true;
                mark = current ? '*' : ' ';
            } else if (r == ORVEX2_ERR_ALREADY_OPEN) {
                listed = true;
                mark = current ? '*' : '-';
            } else if (r == ORVEX2_ERR_BUSY) {
                listed = true;
                mark = '-';
            } else if (r == ORVEX2_ERR_WRONG_DRIVER) {
                stop = true;
            }
        } else if (r == 0 || r == ORVEX2_ERR_ALREADY_OPEN) {
            listed = compared = true;
            mark = current ? '*' : ' ';
        } else if (r == ORVEX2_ERR_BUSY) {
            listed = true;
            mark = current ? '*' : '-';
        }
        if (stop) {
            ShowMessageBox(TMsgKind::Error,
                           QStringLiteral("There is a Orvex II family device with an outdated            \n"
                                          "       USB driver connected to this computer!\n\n"
                                          "  Register the current USB driver for this device\n"
                                          "                           or disconnect it.\n"
                                          "       (Refer to manual for more information.)"));
        }
        // An entry reads index, equals sign, mark, serial padded to 12 places and the product in
        // brackets, so the index can be taken from the part before the sign.
        if (listed)
            FInstList << QString::number(i) + QStringLiteral("=") +
                             QString::asprintf(" %s %-*s (%s)", W::ToLibText(QString(mark)).constData(), 12,
                                               W::ToLibText(s).constData(), W::ToLibText(p).constData());
        bool match = false;
        if (compared) {
            switch (kind) {
                case TWalk::First: match = true; break;
                case TWalk::ByProduct: match = p.trimmed() == product; break;
                // With both given, the product was already applied as the probe's filter and only
                // the serial is compared here.
                case TWalk::ByProductSerNo:
                case TWalk::BySerNo: match = s.trimmed() == serial; break;
            }
        }
        bool breakNow = false;
        if (match) {
            found = true;
            if (outIndex == -1) outIndex = i;
            breakNow = bBreakOnFirstMatch;
        }
        // A probe refused for another product or serial leaves its index open: only the chosen
        // index may stay open after the walk.
        if (i != outIndex) W::ORVEX2_USB_CloseDevice(i);
        // Filled only while no device has been chosen; a later walk reports its find through
        // outIndex and leaves FDevIdx alone.
        if (FDevIdx == -1) FDevIdx = outIndex;
        // Stopping at the first match also ends the list there, so a full list needs a walk
        // without that flag.
        if (stop || breakNow) break;
    }
    return found;
}

bool TOrvex2_MainObj::EnumAllInstancesReturnFirst(int& iFirstInstance, bool bBreakOnFirstMatch) {
    return Walk(TWalk::First, QString(), QString(), iFirstInstance, bBreakOnFirstMatch);
}
bool TOrvex2_MainObj::EnumAllInstancesReturnFirstByProduct(const QString& strProductGiven, int& iFirstInstance,
                                                           bool bBreakOnFirstMatch) {
    return Walk(TWalk::ByProduct, strProductGiven, QString(), iFirstInstance, bBreakOnFirstMatch);
}
bool TOrvex2_MainObj::EnumAllInstancesReturnByProductSerNo(const QString& strProductGiven,
                                                           const QString& strSerialGiven, int& iSerialInstance,
                                                           bool bBreakOnFirstMatch) {
    return Walk(TWalk::ByProductSerNo, strProductGiven, strSerialGiven, iSerialInstance, bBreakOnFirstMatch);
}
bool TOrvex2_MainObj::EnumAllInstancesReturnBySerNo(const QString& strSerialGiven, int& iSerialInstance,
                                                    bool bBreakOnFirstMatch) {
    return Walk(TWalk::BySerNo, QString(), strSerialGiven, iSerialInstance, bBreakOnFirstMatch);
}

// ---- presets, highlight, clearing ------------------------------------------------------------

void TOrvex2_MainObj::SaveAsPreset(int iPresetIdx, const QString& strComment) {
    QString comment = strComment;
    if (comment.isEmpty())
        comment = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd-hh:mm:ss"));
    if (FMainForm) FMainForm->ShowPresetComment(iPresetIdx, comment);
    for (TFrmTemplate* frame : OrvexFrames) {
        // One module saved successfully is enough to enable the recall of this preset.
        if (W::ORVEX2_COM_SaveAsPreset(FDevIdx, frame->SlotNr(), true, iPresetIdx, comment) == 0 && FMainForm)
            FMainForm->EnableRecall(iPresetIdx);
        bool hasSecondary = false;
        W::ORVEX2_COM_HasSecondaryModule(FDevIdx, frame->SlotNr(), hasSecondary);
        if (hasSecondary) W::ORVEX2_COM_SaveAsPreset(FDevIdx, frame->SlotNr(), false, iPresetIdx, comment);
    }
}

void TOrvex2_MainObj::RecallPreset(int iPresetIdx) {
    for (TFrmTemplate* frame : OrvexFrames) {
        // The module recalls first and the frame's two calls follow, since the recall changes the
        // device beneath the frame. A laser head repeats the sequence for the same frame.
        W::ORVEX2_COM_RecallPreset(FDevIdx, frame->SlotNr(), true, iPresetIdx);
        frame->GetOldParameters();
        frame->Discard();
        bool hasSecondary = false;
        W::ORVEX2_COM_HasSecondaryModule(FDevIdx, frame->SlotNr(), hasSecondary);
        if (hasSecondary) {
            W::ORVEX2_COM_RecallPreset(FDevIdx, frame->SlotNr(), false, iPresetIdx);
            frame->GetOldParameters();
            frame->Discard();
        }
    }
}

// One changed frame is enough, so the search stops there. The window is told the result in either
// case, which also switches the highlight off.
bool TOrvex2_MainObj::CheckApplyHot() {
    bool value = false;
    for (TFrmTemplate* frame : OrvexFrames)
        if (frame->ParamsChanged()) {
            value = true;
            break;
        }
    if (FMainForm) FMainForm->SetApplyHot(value);
    return value;
}

// FDevIdx keeps its value, so a following ReInit opens the same index again.
void TOrvex2_MainObj::Clear() {
    W::ORVEX2_USB_CloseDevice(FDevIdx);
    for (qsizetype k = OrvexFrames.size() - 1; k >= 0; --k) {
        TFrmTemplate* frame = OrvexFrames[k];
        // Emptied before the delete, so the list never holds a pointer to a destroyed frame.
        OrvexFrames[k] = nullptr;
        delete frame;
    }
    OrvexFrames.clear();
    // It pointed to one of the frames just deleted.
    FMainKGD = nullptr;
}

// Repeats Init with the stored arguments, but always without restart. The frames of the earlier
// start must have been removed by Clear before.
void TOrvex2_MainObj::ReInit() {
    const int result = Init(FCreateModules, false, FDebugVis, FVerbose, FOrvexPnl1, FOrvexPnl2, FImmediate,
                            FVoltageMode, FFWUpdatesEnabled, FRunningOnWine);
    if (result != 0) ShowMessageBox(TMsgKind::Error, Decoded(result));
}

void TOrvex2_MainObj::ProtocolAddMarker(QChar MarkerChar, bool bAddTime, bool bAddLine) {
    if (!FProtocol) return;
    if (bAddLine) Log(QString());
    Log(MarkerLine(MarkerChar, bAddTime, QTime::currentTime()));
}

// The leading colons reach the free function; without them the method would call itself without
// end.
QString TOrvex2_MainObj::GetTimeStampString(const QDateTime& dt) { return ::GetTimeStampString(dt); }
