/*
 * Builds the main window, with the protocol log on the left and the device's frames, presets and
 * buttons on the right, and passes the user's actions on to the central object Orvex2. The
 * constructor creates the widgets and Orvex2; FormCreate comes after it, evaluates the start
 * switches, picks and opens the device, and returns false when the program cannot go on. Layout
 * requests of scrlpnl, the frames' panel, reach eventFilter and lead to FitToFrames, which derives
 * the window's height limits. Apply and Discard run through Orvex2->OrvexFrames and set the
 * working mode read beforehand again at the end.
 */
#include "frm_orvex2.h"

#include "frm_about.h"
#include "frm_select_device.h"
#include "frm_template.h"
#include "message_boxes.h"
#include "binding/orvex2_import_unit.h"
#include "preset_comment_dialog.h"
#include "style_manager.h"
#include "wait_cursor.h"
#include "protocol_lines.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace W = Orvex2_ImportUnit;

namespace {

// The index is also the radio button's id in MarkerSymbols. Only the first character goes into the
// log; the blanks merely pad the caption.
constexpr const char* kMarkerSymbols[] = {"-  ", "_  ", ".  ", ":  ", "*  ", "#  "};

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QPlainTextEdit* PresetMemo(const char* name, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    m->setFont(QFont(QStringLiteral("Courier New"), 8));
    return m;
}

TColorPanel* PresetsPanel(const char* name, const QString& caption, QWidget* parent) {
    auto* panel = new TColorPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedHeight(20);
    panel->SetCaption(caption);
    return panel;
}

// The design's sizes: the window's client area and its least height, the log panel, the
// frames' panel and the presets beside it.
constexpr int kClientWidth = 1013;
constexpr int kClientHeight = 411;
constexpr int kFWUpdateExtraHeight = 55;
constexpr int kLogWidth = 450;
// At the design width of 1013 this leaves 1013 - 434 - 3 = 576 pixels for the right side, against
// 560 beside the customer's log.
constexpr int kLogWidthInternal = 434;
constexpr int kSplitterWidth = 3;
constexpr int kRightMinWidth = 440;
constexpr int kPnlMinHeight = 336;
constexpr int kPresetsWidth = 175;
constexpr int kAboutGap = 6;
constexpr int kAboutGapInternal = 6 + 89;

}  // namespace

TFrmOrvex2::TFrmOrvex2() {
    setObjectName(QStringLiteral("FrmOrvex2"));
    setWindowTitle(QStringLiteral("Orvex2 - GUI"));
    setFont(QFont(QStringLiteral("Arial"), 8));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splt = new QSplitter(Qt::Horizontal, this);
    splt->setObjectName(QStringLiteral("splt"));
    splt->setHandleWidth(kSplitterWidth);
    // With the least width of 1 below, the log can be dragged down to a sliver but never snaps
    // shut, and the right side keeps its 440 pixels.
    splt->setChildrenCollapsible(false);
    outer->addWidget(splt);

    // Left: the protocol log with the marker and copy tools.
    pnlLeft = new QWidget(splt);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(1);
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(5, 9, 5, 5);
    memoOut = new QPlainTextEdit(pnlLeft);
    memoOut->setObjectName(QStringLiteral("memoOut"));
    memoOut->setReadOnly(true);
    memoOut->setFont(QFont(QStringLiteral("Courier New"), 8));
    memoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets eventFilter handle Ctrl+C and Ctrl+A before the text field sees them.
    memoOut->installEventFilter(this);
    left->addWidget(memoOut, 1);
    rgrpMarkerSymbol = new QGroupBox(QStringLiteral("   Marker Symbol:   "), pnlLeft);
    rgrpMarkerSymbol->setObjectName(QStringLiteral("rgrpMarkerSymbol"));
    MarkerSymbols = new QButtonGroup(this);
    auto* symbols = new QHBoxLayout(rgrpMarkerSymbol);
    symbols->setContentsMargins(6, 2, 6, 2);
    // The bound must match the number of entries in kMarkerSymbols. The first symbol starts
    // checked.
    for (int k = 0; k < 6; ++k) {
        auto* r = new QRadioButton(QLatin1String(kMarkerSymbols[k]), rgrpMarkerSymbol);
        r->setChecked(k == 0);
        MarkerSymbols->addButton(r, k);
        symbols->addWidget(r);
    }
    left->addWidget(rgrpMarkerSymbol);
    auto* tools = new QHBoxLayout;
    chkAddMarkerTime = new QCheckBox(QStringLiteral("Time"), pnlLeft);
    chkAddMarkerTime->setObjectName(QStringLiteral("chkAddMarkerTime"));
    chkAddMarkerTime->setChecked(true);
    btnAddMarker = Button(QStringLiteral("Add &Marker"), "btnAddMarker", pnlLeft);
    btnCopyLog = Button(QStringLiteral("&Copy Log"), "btnCopyLog", pnlLeft);
    tools->addWidget(chkAddMarkerTime);
    tools->addWidget(btnAddMarker);
    tools->addStretch();
    tools->addWidget(btnCopyLog);
    left->addLayout(tools);

    // Right: the frames beside the device-wide presets, the buttons below.
    pnlRight = new QWidget(splt);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setMinimumWidth(kRightMinWidth);
    // eventFilter resizes the cover label along with this panel.
    pnlRight->installEventFilter(this);
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(5, 8, 5, 5);
    pnl = new QWidget(pnlRight);
    pnl->setObjectName(QStringLiteral("pnl"));
    pnl->setMinimumHeight(kPnlMinHeight);
    auto* pnlBox = new QHBoxLayout(pnl);
    pnlBox->setContentsMargins(0, 0, 0, 0);
    pnlBox->setSpacing(0);
    scrlbx = new QScrollArea(pnl);
    scrlbx->setObjectName(QStringLiteral("scrlbx"));
    // The panel grows with the visible area; the sideways scroll range comes from the minimum size
    // that FitToFrames sets.
    scrlbx->setWidgetResizable(true);
    scrlbx->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the starting state: FitToFrames allows a vertical bar when the screen is too low.
    scrlbx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrlbx->horizontalScrollBar()->setSingleStep(8);
    scrlpnl = new QWidget;
    scrlpnl->setObjectName(QStringLiteral("scrlpnl"));
    auto* frames = new QHBoxLayout(scrlpnl);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->setSpacing(0);
    frames->setAlignment(Qt::AlignLeft);
    scrlbx->setWidget(scrlpnl);
    // Layout requests of this panel tell that frames have come, gone or changed size, and start
    // FitToFrames.
    scrlpnl->installEventFilter(this);
    pnlBox->addWidget(scrlbx, 1);

    pnlPresets = new QWidget(pnl);
    pnlPresets->setObjectName(QStringLiteral("pnlPresets"));
    pnlPresets->setFixedWidth(kPresetsWidth);
    auto* presetsBox = new QVBoxLayout(pnlPresets);
    presetsBox->setContentsMargins(2, 0, 0, 0);
    PresetsFrame = new QGroupBox(QStringLiteral("   All Slots   "), pnlPresets);
    PresetsFrame->setObjectName(QStringLiteral("PresetsFrame"));
    presetsBox->addWidget(PresetsFrame);
    auto* presets = new QVBoxLayout(PresetsFrame);
    presets->setContentsMargins(5, 5, 5, 5);
    presets->setSpacing(3);
    pnlTypeFrame = PresetsPanel("pnlTypeFrame", QStringLiteral("Presets"), PresetsFrame);
    presets->addWidget(pnlTypeFrame);
    memoPS1 = PresetMemo("memoPS1", PresetsFrame);
    MemoPS2 = PresetMemo("MemoPS2", PresetsFrame);
    btnStoreAsPS1 = Button(QStringLiteral("Store Preset 1"), "btnStoreAsPS1", PresetsFrame);
    btnStoreAsPS2 = Button(QStringLiteral("Store Preset 2"), "btnStoreAsPS2", PresetsFrame);
    btnRecallFromPS1 = Button(QStringLiteral("Recall Preset 1"), "btnRecallFromPS1", PresetsFrame);
    btnRecallFromPS2 = Button(QStringLiteral("Recall Preset 2"), "btnRecallFromPS2", PresetsFrame);
    for (auto [store, memo, recall] : {std::tuple{btnStoreAsPS1, memoPS1, btnRecallFromPS1},
                                       std::tuple{btnStoreAsPS2, MemoPS2, btnRecallFromPS2}}) {
        presets->addSpacing(6);
        presets->addWidget(store);
        presets->addWidget(memo, 1);
        presets->addWidget(recall);
        // Nothing to recall is known yet; ShowPreset or EnableRecall switches the button on.
        recall->setEnabled(false);
    }
    presets->addSpacing(6);
    pnlFooter = PresetsPanel("pnlFooter", QStringLiteral(" "), PresetsFrame);
    presets->addWidget(pnlFooter);
    pnlBox->addWidget(pnlPresets);
    right->addWidget(pnl, 1);

    buttonRow = new QHBoxLayout;
    btnSelectDevice = Button(QStringLiteral("&Select Device"), "btnSelectDevice", pnlRight);
    btnAbout = Button(QStringLiteral("Abou&t..."), "btnAbout", pnlRight);
    lblDbgOutput = new QLabel(pnlRight);
    lblDbgOutput->setObjectName(QStringLiteral("lblDbgOutput"));
    lblDbgOutput->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDbgOutput->hide();
    // The Apply button sits in its colour panel, whose border shows pending changes.
    pnlApply = new TColorPanel(pnlRight);
    pnlApply->setObjectName(QStringLiteral("pnlApply"));
    pnlApply->SetBorderWidth(4);
    auto* applyBox = new QHBoxLayout(pnlApply);
    applyBox->setContentsMargins(4, 4, 4, 4);
    btnApply = Button(QStringLiteral("&Apply"), "btnApply", pnlApply);
    applyBox->addWidget(btnApply);
    btnDiscard = Button(QStringLiteral("&Discard"), "btnDiscard", pnlRight);
    buttonRow->addWidget(btnSelectDevice);
    // This spacer is item 1 of the row, and FormCreate finds it by that index to change its width.
    // An item inserted before it would shift the index.
    buttonRow->addSpacing(kAboutGap);
    buttonRow->addWidget(btnAbout);
    buttonRow->addStretch();
    buttonRow->addWidget(lblDbgOutput);
    buttonRow->addWidget(pnlApply);
    buttonRow->addWidget(btnDiscard);
    right->addLayout(buttonRow);

    // Covers the right side while another device is opened.
    pnlRightCoverShield = new QLabel(QStringLiteral("Scanning VM Laser Device..."), pnlRight);
    pnlRightCoverShield->setObjectName(QStringLiteral("pnlRightCoverShield"));
    pnlRightCoverShield->setAlignment(Qt::AlignCenter);
    pnlRightCoverShield->setAutoFillBackground(true);
    // The label belongs to no layout; eventFilter gives it the panel's full area. Being created
    // after its sibling widgets, it lies above them when shown, so widgets added to the panel
    // later would lie on top of it.
    pnlRightCoverShield->hide();

    splt->setStretchFactor(0, 0);
    // Extra window width goes to the right side, while the log keeps its own.
    splt->setStretchFactor(1, 1);
    splt->setSizes({kLogWidth, kClientWidth - kLogWidth - kSplitterWidth});
    resize(kClientWidth, kClientHeight);
    // A provisional limit until FitToFrames knows the frames.
    setMinimumHeight(kClientHeight);

    connect(btnApply, &QPushButton::clicked, this, &TFrmOrvex2::btnApplyClick);
    connect(btnDiscard, &QPushButton::clicked, this, &TFrmOrvex2::btnDiscardClick);
    connect(btnRecallFromPS1, &QPushButton::clicked, this, [this] { btnRecallFromPSClick(1); });
    connect(btnRecallFromPS2, &QPushButton::clicked, this, [this] { btnRecallFromPSClick(2); });
    // nullopt makes the click handler ask for the comment; a caller that already has the text
    // passes it and skips the dialog.
    connect(btnStoreAsPS1, &QPushButton::clicked, this, [this] { btnStoreAsPSClick(1, std::nullopt); });
    connect(btnStoreAsPS2, &QPushButton::clicked, this, [this] { btnStoreAsPSClick(2, std::nullopt); });
    connect(btnAddMarker, &QPushButton::clicked, this, &TFrmOrvex2::btnAddMarkerClick);
    connect(btnCopyLog, &QPushButton::clicked, this, &TFrmOrvex2::btnCopyLogClick);
    connect(btnSelectDevice, &QPushButton::clicked, this, [this] { ShowSelectDevice(this); });
    // Orvex2 is read at the click, not here, where it has not been created yet.
    connect(btnAbout, &QPushButton::clicked, this, [this] { ShowAbout(this, Orvex2.get()); });

    Orvex2 = std::make_unique<TOrvex2_MainObj>();
}

TFrmOrvex2::~TFrmOrvex2() {
    // The body runs before the members are destroyed and before Qt deletes the child widgets, so
    // the log and the frames' panel still exist during Clear.
    if (Orvex2) Orvex2->Clear();
}

// Picks the device index by falling priority: an explicit index, serial number with product,
// serial number alone, product alone, then the first device found. An explicit index is returned
// without a search, so a wrong one shows up only when Init opens it. The result stays -1 when a
// search leaves it untouched.
int ChooseStartDevice(TOrvex2_MainObj& obj, const TStartSwitches& s) {
    if (s.devidx) return *s.devidx;
    int found = -1;
    if (s.serial && s.product)
        obj.EnumAllInstancesReturnByProductSerNo(*s.product, *s.serial, found, true);
    else if (s.serial)
        obj.EnumAllInstancesReturnBySerNo(*s.serial, found, true);
    else if (s.product)
        obj.EnumAllInstancesReturnFirstByProduct(*s.product, found, true);
    else
        obj.EnumAllInstancesReturnFirst(found, true);
    return found;
}

bool TFrmOrvex2::FormCreate(const QStringList& params) {
    const TStartSwitches s = ParseStartSwitches(params);
    bVerbose = s.verbose;
    bRestart = s.restart;
    bVoltage = s.voltage;
    bFWUpdatesEnabled = s.fwupdate;
    // Verbose output implies the log panel, even without the debug switch.
    bDebugVis = s.debug || s.verbose;
    if (s.style) {
        int idx = 0;
        // A theme index of -1 becomes 0, and so does any style name other than Dark or Bright.
        if (s.style->compare(QStringLiteral("Dark"), Qt::CaseInsensitive) == 0) idx = std::max(Orvex2->DarkThemeIndex, 0);
        if (s.style->compare(QStringLiteral("Bright"), Qt::CaseInsensitive) == 0)
            idx = std::max(Orvex2->BrightThemeIndex, 0);
        Orvex2->StyleIdx = idx;
        // value() gives an empty string for an index outside the list instead of failing.
        StyleManager::TrySetStyle(StyleManager::StyleNames().value(idx));
    }
    pnlLeft->setVisible(bDebugVis);
    // Connected before the checks below, so that their messages also reach the log.
    FProtocolLines = std::make_unique<TMemoLines>(memoOut);
    Orvex2->SetProtocol(FProtocolLines.get());
    Orvex2->SetMainForm(this);
    Orvex2->SetModeSwitch(WorkingModeFromSwitch(s.mode));

    // Comes before any device access, because the search and Init below depend on the library.
    if (!W::bLibraryOK) {
        const QString text = QStringLiteral("Orvex2") + QString::fromLatin1(s.vmInternal ? " Internal " : " ") +
                             QStringLiteral("Library Loading Error!\n\n") + W::strLibErrorReason;
        FProtocolLines->Add(text);
        ShowMessageBox(TMsgKind::Error, text);
        return false;
    }
    // The internal library was asked for but is not the one loaded. The user may go on with the
    // common one; declining ends the start.
    if (s.vmInternal && !W::bInternalLibrary) {
        const QString line1 = QStringLiteral("Velmora Laserdriver software started with \"-VM_Internal\" option,");
        const QString line2 = QStringLiteral("but Velmora internal library \"Orvex2_IntLib.DLL\" not found!");
        FProtocolLines->Add(line1);
        FProtocolLines->Add(line2);
        if (!ShowMessageBox(TMsgKind::Confirmation,
                            line1 + QStringLiteral("      \n") + line2 +
                                QStringLiteral("\n\nDo you wish to continue with the common customer's library?")))
            return false;
    }

    const int idx = ChooseStartDevice(*Orvex2, s);
    // Covers a search without a hit as well as a negative index from the switches. The text names
    // only the criteria that were given.
    if (idx < 0) {
        QString text = QStringLiteral("Couldn't find a Velmora Laser Driver device");
        if (s.product) text += QStringLiteral("\r\n   with product modelcode \"") + *s.product + QStringLiteral("\"");
        if (s.serial) text += QStringLiteral("\r\n   with serial number \"") + *s.serial + QStringLiteral("\"");
        text += QStringLiteral(".\r\n\r\nAborting program.");
        ShowMessageBox(TMsgKind::Error, text);
        return false;
    }
    Orvex2->SetDevIdx(idx);

    // Has to be known before Init, which takes it as an argument.
    W::ORVEX2_LIB_IsRunningOnWine(bOnWine);
    btnSelectDevice->setVisible(!bOnWine);
    // With the internal library the log can be widened at the splitter and the window can grow
    // in height; the customer's window keeps its log and grows in width only.
    FInternalLayout = W::bInternalLibrary;
    if (FInternalLayout) {
        splt->setSizes({kLogWidthInternal, width() - kLogWidthInternal - kSplitterWidth});
    } else {
        // Handle 0 of a QSplitter is always hidden; handle 1 is the one between log and right
        // side. Disabled, it can no longer be dragged.
        splt->handle(1)->setEnabled(false);
    }
    if (QSpacerItem* gap = buttonRow->itemAt(1)->spacerItem())
        gap->changeSize(FInternalLayout ? kAboutGapInternal : kAboutGap, 0);

    // The frames go into scrlpnl. Any result other than 0 means the device was not opened and ends
    // the start with the decoded reason.
    const int result = Orvex2->Init(true, bRestart, bDebugVis, bVerbose, scrlpnl, nullptr, false, bVoltage,
                                    bFWUpdatesEnabled, bOnWine);
    if (result != 0) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Couldn't open a Velmora Laser Driver device with \"-DevIdx=") +
                                            QString::number(Orvex2->DevIdx()) + QStringLiteral("\".\r\nError-Reason: ") +
                                            Quoted(W::DecodedError(result)) + QStringLiteral("\r\nAborting program."));
        return false;
    }
    // Needs the frames that Init has put into the panel.
    FitToFrames();
    return true;
}

namespace {

// How tall a frame must be to show all its visible controls: the lowest control that holds no
// visible control of its own, and the group box border below it.
int ContentHeight(const QWidget* frame) {
    constexpr int kBorder = 5;
    // Never less than the frame's own minimum height, even when no control is visible.
    int bottom = frame->minimumHeight();
    for (const QWidget* w : frame->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show if the frame did, so the measurement
        // also works before the window is on screen.
        if (w->isWindow() || !w->isVisibleTo(frame)) continue;
        const bool holdsControls = std::any_of(w->children().begin(), w->children().end(), [w](const QObject* c) {
            const auto* child = qobject_cast<const QWidget*>(c);
            return child && !child->isWindow() && child->isVisibleTo(w);
        });
        // Containers are left out because a layout may stretch them beyond their content. A
        // control at y 300 in the frame, 25 high, asks for 300 + 25 + 5 = 330 pixels.
        if (!holdsControls) bottom = std::max(bottom, w->mapTo(frame, QPoint(0, w->height())).y() + kBorder);
    }
    return bottom;
}

int ScreenHeight(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // The available area leaves out task bars and the like; 1080 stands in when Qt reports no
    // screen.
    return screen ? screen->availableGeometry().height() : 1080;
}

}  // namespace

// The frames' panel scrolls only sideways, so the window is at least as tall as the tallest
// frame needs (only a screen too low for that gets a vertical scroll bar); the customer's
// window then keeps that height, 55 pixels more with firmware updates.
void TFrmOrvex2::FitToFrames() {
    // The size changes made below can bring another call; it returns at once while this one is
    // running.
    if (FFitting) return;
    FFitting = true;
    int needed = 0, framesWidth = 0;
    for (const QWidget* frame : scrlpnl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isHidden is true only for an explicitly hidden frame, whereas isVisible would also be
        // false for every frame of a window not yet shown.
        if (frame->isHidden()) continue;
        needed = std::max(needed, ContentHeight(frame));
        framesWidth += frame->width();
    }
    const int bar = scrlbx->horizontalScrollBar()->sizeHint().height();
    const int frameBorders = 2 * scrlbx->frameWidth();
    const int around = ClientHeightAround();
    // Room for the horizontal bar is always reserved, so its appearance does not cover the frames.
    // With 300 needed, a bar of 15 and borders of 2, the sum 317 is raised to 336.
    int pnlHeight = std::max(kPnlMinHeight, needed + bar + frameBorders);
    const int screen = ScreenHeight(this);
    const bool tooLow = around + pnlHeight > screen;
    // On a low screen the panel shrinks to what is left, but never below 336, and the vertical bar
    // reaches the rest.
    if (tooLow) pnlHeight = std::max(kPnlMinHeight, screen - around);
    scrlbx->setVerticalScrollBarPolicy(tooLow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The frames' widths as their Init left them: the panel scrolls over exactly these.
    scrlpnl->setMinimumSize(framesWidth, needed);
    pnl->setMinimumHeight(pnlHeight);
    // With 50 pixels around a panel of 336 the sum is 386, so the design's 411 wins. The
    // customer's window is then fixed at 411, or may grow to 466 with firmware updates.
    const int least = std::max(kClientHeight, around + pnlHeight);
    setMinimumHeight(least);
    setMaximumHeight(FInternalLayout ? QWIDGETSIZE_MAX : least + (bFWUpdatesEnabled ? kFWUpdateExtraHeight : 0));
    // Comes after both limits, because Qt confines a resize to the minimum and maximum in force.
    if (height() < least) resize(width(), least);
    FFitting = false;
}

// The window's height outside the frames' panel: margins and the button row.
int TFrmOrvex2::ClientHeightAround() const {
    const QMargins m = pnlRight->layout()->contentsMargins();
    // One spacing is enough because the layout holds two items, the frames' panel and the button
    // row. With a third item, its height and another spacing would have to be added.
    return m.top() + pnlRight->layout()->spacing() + buttonRow->sizeHint().height() + m.bottom();
}

// Shows pending changes in the Apply panel's border and blocks storing a preset while there are
// any.
void TFrmOrvex2::SetApplyHot(bool value) {
    FApplyHot = value;
    pnlApply->SetBorderColor(value ? clChanged : clNone);
    btnStoreAsPS1->setEnabled(!value);
    btnStoreAsPS2->setEnabled(!value);
}

// An empty preset loses its text and its recall button. Any number other than 1 addresses the
// second preset, as in the two methods below.
void TFrmOrvex2::ShowPreset(int preset, bool filled, const QString& comment) {
    (preset == 1 ? memoPS1 : MemoPS2)->setPlainText(filled ? comment : QString());
    (preset == 1 ? btnRecallFromPS1 : btnRecallFromPS2)->setEnabled(filled);
}

void TFrmOrvex2::ShowPresetComment(int preset, const QString& comment) {
    (preset == 1 ? memoPS1 : MemoPS2)->setPlainText(comment);
}

void TFrmOrvex2::EnableRecall(int preset) { (preset == 1 ? btnRecallFromPS1 : btnRecallFromPS2)->setEnabled(true); }

int TFrmOrvex2::ReadWorkingMode() {
    W::T_ORVEX2_FWR_WORKINGMODE mode = ORVEX2_FWR_WORKINGMODE_STAY_PERMANENT;
    // 0 serves as "mode unknown" when the call fails; Apply and Discard then leave out their
    // device-wide calls and only run the frames.
    if (W::ORVEX2_FWR_GetWorkingMode(Orvex2->DevIdx(), mode) != 0) return 0;
    return mode;
}

void TFrmOrvex2::btnApplyClick() {
    WaitCursor wait;
    const int dev = Orvex2->DevIdx();
    const int mode = ReadWorkingMode();
    // Comes before the first frame writes its values. The lambda below stores once more after the
    // frames and only then sets the mode read above, so that order has to be kept.
    if (mode != 0) W::ORVEX2_FWR_StoreAsPermanentValues(dev);
    const auto after = [&] {
        if (mode == 0) return;
        W::ORVEX2_FWR_StoreAsPermanentValues(dev);
        W::ORVEX2_FWR_SetWorkingMode(dev, static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(mode));
    };
    try {
        for (TFrmTemplate* frame : Orvex2->OrvexFrames) frame->Apply();
    } catch (...) {
        // Stores and sets the mode even when a frame throws, so that the device is not left in a
        // mode the frames have changed. The exception then goes on to the caller, and
        // CheckApplyHot is skipped.
        after();
        throw;
    }
    after();
    Orvex2->CheckApplyHot();
}

void TFrmOrvex2::btnDiscardClick() {
    WaitCursor wait;
    const int dev = Orvex2->DevIdx();
    const int mode = ReadWorkingMode();
    // The rollback precedes the frames' Discard, so they run with the device already rolled back.
    if (mode != 0) W::ORVEX2_FWR_RollBackToPermanentValues(dev);
    const auto after = [&] {
        // Nothing is stored here, unlike in Apply; only the mode read at the start is set again,
        // on the normal path and after an exception.
        if (mode != 0) W::ORVEX2_FWR_SetWorkingMode(dev, static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(mode));
    };
    try {
        for (TFrmTemplate* frame : Orvex2->OrvexFrames) frame->Discard();
    } catch (...) {
        after();
        throw;
    }
    after();
}

// comment: the dialog's text after OK; nullopt shows the comment dialog.
void TFrmOrvex2::btnStoreAsPSClick(int preset, const std::optional<QString>& comment) {
    std::optional<QString> text = comment;
    if (!text) text = AskPresetComment(this);
    // No text after the dialog means it was cancelled, and nothing is stored. An empty comment is
    // a valid answer and does store the preset.
    if (!text) return;
    WaitCursor wait;
    // Trimming comes first, so leading blanks do not use up any of the 64 characters.
    Orvex2->SaveAsPreset(preset, text->trimmed().left(64));
}

void TFrmOrvex2::btnRecallFromPSClick(int preset) {
    WaitCursor wait;
    Orvex2->RecallPreset(preset);
}

void TFrmOrvex2::btnAddMarkerClick() {
    // checkedId is -1 when no button is checked; the first symbol is used then, and the table is
    // never indexed below 0.
    const int id = std::max(MarkerSymbols->checkedId(), 0);
    Orvex2->ProtocolAddMarker(QLatin1Char(kMarkerSymbols[id][0]), chkAddMarkerTime->isChecked(), true);
}

void TFrmOrvex2::btnCopyLogClick() {
    // The whole log goes to the clipboard; the user's selection stays as it was.
    const QTextCursor selection = memoOut->textCursor();
    memoOut->selectAll();
    memoOut->copy();
    // Puts back cursor and selection, which selectAll has replaced.
    memoOut->setTextCursor(selection);
}

bool TFrmOrvex2::memoOutKeyDown(const QKeyEvent& key) {
    // Exactly Ctrl and no other modifier: Ctrl+Shift+C, for instance, is left to the text field.
    if (key.modifiers() != Qt::ControlModifier) return false;
    if (key.key() == Qt::Key_C) {
        memoOut->copy();
        return true;
    }
    if (key.key() == Qt::Key_A) {
        memoOut->selectAll();
        return true;
    }
    return false;
}

// Returning true swallows the event, which happens only for the two log shortcuts. The layout and
// resize events are merely observed and still reach their widgets.
bool TFrmOrvex2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memoOut && event->type() == QEvent::KeyPress && memoOutKeyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == scrlpnl && event->type() == QEvent::LayoutRequest) FitToFrames();
    if (watched == pnlRight && event->type() == QEvent::Resize) pnlRightCoverShield->setGeometry(pnlRight->rect());
    return QWidget::eventFilter(watched, event);
}

void TFrmOrvex2::resizeEvent(QResizeEvent* event) {
    // Keeps the debug label at the current window size, for example "1013 x 411"; the constructor
    // hides that label.
    lblDbgOutput->setText(QString::asprintf("%d x %d", width(), height()));
    QWidget::resizeEvent(event);
}

void TFrmOrvex2::closeEvent(QCloseEvent* event) {
    // Only leaves a trace in the debug output; the base class decides about closing.
    W::DebugOutput(QStringLiteral("CloseQuery"));
    QWidget::closeEvent(event);
}
