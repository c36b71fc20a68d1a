#include "frm_orvex2.h"

#include "frm_about.h"
#include "frm_select_device.h"
#include "frm_template.h"
#include "message_boxes.h"
#include "orvex2_import_unit.h"
#include "preset_comment_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace W = Orvex2_ImportUnit;

namespace {

constexpr const char* kMarkerSymbols[] = {"-  ", "_  ", ".  ", ":  ", "*  ", "#  "};

// Shows the hourglass while a handler talks to the device, restored on every way out.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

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
    m->setMaximumHeight(40);
    return m;
}

}  // namespace

TFrmOrvex2::TFrmOrvex2() {
    setObjectName(QStringLiteral("FrmOrvex2"));
    setWindowTitle(QStringLiteral("Orvex2 - GUI"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(1013, 411);
    setMinimumHeight(450);

    auto* outer = new QHBoxLayout(this);
    splt = new QSplitter(Qt::Horizontal, this);
    splt->setObjectName(QStringLiteral("splt"));
    outer->addWidget(splt);

    pnlLeft = new QWidget(splt);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    memoOut = new QPlainTextEdit(pnlLeft);
    memoOut->setObjectName(QStringLiteral("memoOut"));
    memoOut->setReadOnly(true);
    memoOut->setFont(QFont(QStringLiteral("Courier New"), 8));
    memoOut->installEventFilter(this);
    left->addWidget(memoOut);
    rgrpMarkerSymbol = new QGroupBox(QStringLiteral("   Marker Symbol:   "), pnlLeft);
    rgrpMarkerSymbol->setObjectName(QStringLiteral("rgrpMarkerSymbol"));
    MarkerSymbols = new QButtonGroup(this);
    auto* symbols = new QHBoxLayout(rgrpMarkerSymbol);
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

    pnlRight = new QWidget(splt);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setMinimumWidth(440);
    auto* right = new QVBoxLayout(pnlRight);
    pnlRightCoverShield = new QLabel(QStringLiteral("Scanning VM Laser Device..."), pnlRight);
    pnlRightCoverShield->setObjectName(QStringLiteral("pnlRightCoverShield"));
    pnlRightCoverShield->setAlignment(Qt::AlignCenter);
    pnlRightCoverShield->hide();
    right->addWidget(pnlRightCoverShield);
    scrlpnlArea = new QScrollArea(pnlRight);
    scrlpnlArea->setWidgetResizable(true);
    scrlpnl = new QWidget;
    scrlpnl->setObjectName(QStringLiteral("scrlpnl"));
    auto* frames = new QHBoxLayout(scrlpnl);
    frames->setAlignment(Qt::AlignLeft);
    scrlpnlArea->setWidget(scrlpnl);
    right->addWidget(scrlpnlArea, 1);

    PresetsFrame = new QGroupBox(pnlRight);
    PresetsFrame->setObjectName(QStringLiteral("PresetsFrame"));
    auto* presets = new QHBoxLayout(PresetsFrame);
    memoPS1 = PresetMemo("memoPS1", PresetsFrame);
    MemoPS2 = PresetMemo("MemoPS2", PresetsFrame);
    btnStoreAsPS1 = Button(QStringLiteral("Store Preset 1"), "btnStoreAsPS1", PresetsFrame);
    btnStoreAsPS2 = Button(QStringLiteral("Store Preset 2"), "btnStoreAsPS2", PresetsFrame);
    btnRecallFromPS1 = Button(QStringLiteral("Recall Preset 1"), "btnRecallFromPS1", PresetsFrame);
    btnRecallFromPS2 = Button(QStringLiteral("Recall Preset 2"), "btnRecallFromPS2", PresetsFrame);
    for (auto [memo, store, recall] : {std::tuple{memoPS1, btnStoreAsPS1, btnRecallFromPS1},
                                       std::tuple{MemoPS2, btnStoreAsPS2, btnRecallFromPS2}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(memo);
        column->addWidget(store);
        column->addWidget(recall);
        recall->setEnabled(false);
        presets->addLayout(column);
    }
    right->addWidget(PresetsFrame);

    auto* buttons = new QHBoxLayout;
    btnSelectDevice = Button(QStringLiteral("&Select Device"), "btnSelectDevice", pnlRight);
    btnAbout = Button(QStringLiteral("Abou&t..."), "btnAbout", pnlRight);
    lblDbgOutput = new QLabel(pnlRight);
    lblDbgOutput->setObjectName(QStringLiteral("lblDbgOutput"));
    lblDbgOutput->hide();
    pnlApply = new TColorPanel(pnlRight);
    pnlApply->setObjectName(QStringLiteral("pnlApply"));
    pnlApply->SetBorderWidth(4);
    auto* applyBox = new QHBoxLayout(pnlApply);
    applyBox->setContentsMargins(4, 4, 4, 4);
    btnApply = Button(QStringLiteral("&Apply"), "btnApply", pnlApply);
    applyBox->addWidget(btnApply);
    btnDiscard = Button(QStringLiteral("&Discard"), "btnDiscard", pnlRight);
    buttons->addWidget(btnSelectDevice);
    buttons->addWidget(btnAbout);
    buttons->addStretch();
    buttons->addWidget(lblDbgOutput);
    buttons->addWidget(pnlApply);
    buttons->addWidget(btnDiscard);
    right->addLayout(buttons);

    connect(btnApply, &QPushButton::clicked, this, &TFrmOrvex2::btnApplyClick);
    connect(btnDiscard, &QPushButton::clicked, this, &TFrmOrvex2::btnDiscardClick);
    connect(btnRecallFromPS1, &QPushButton::clicked, this, [this] { btnRecallFromPSClick(1); });
    connect(btnRecallFromPS2, &QPushButton::clicked, this, [this] { btnRecallFromPSClick(2); });
    connect(btnStoreAsPS1, &QPushButton::clicked, this, [this] { btnStoreAsPSClick(1, std::nullopt); });
    connect(btnStoreAsPS2, &QPushButton::clicked, this, [this] { btnStoreAsPSClick(2, std::nullopt); });
    connect(btnAddMarker, &QPushButton::clicked, this, &TFrmOrvex2::btnAddMarkerClick);
    connect(btnCopyLog, &QPushButton::clicked, this, &TFrmOrvex2::btnCopyLogClick);
    connect(btnSelectDevice, &QPushButton::clicked, this, [this] { ShowSelectDevice(this); });
    connect(btnAbout, &QPushButton::clicked, this, [this] { ShowAbout(this, Orvex2.get()); });

    Orvex2 = std::make_unique<TOrvex2_MainObj>();
}

TFrmOrvex2::~TFrmOrvex2() {
    if (Orvex2) Orvex2->Clear();
}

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
    bDebugVis = s.debug || s.verbose;
    if (s.style) {
        int idx = 0;
        if (s.style->compare(QStringLiteral("Dark"), Qt::CaseInsensitive) == 0) idx = std::max(Orvex2->DarkThemeIndex, 0);
        if (s.style->compare(QStringLiteral("Bright"), Qt::CaseInsensitive) == 0)
            idx = std::max(Orvex2->BrightThemeIndex, 0);
        Orvex2->StyleIdx = idx;
    }
    pnlLeft->setVisible(bDebugVis);
    FProtocolLines = std::make_unique<TMemoLines>(memoOut);
    Orvex2->SetProtocol(FProtocolLines.get());
    Orvex2->SetMainForm(this);
    Orvex2->SetModeSwitch(WorkingModeFromSwitch(s.mode));

    if (!W::bLibraryOK) {
        const QString text = QStringLiteral("Orvex2") + QString::fromLatin1(s.vmInternal ? " Internal " : " ") +
                             QStringLiteral("Library Loading Error!\n\n") + W::strLibErrorReason;
        FProtocolLines->Add(text);
        ShowMessageBox(TMsgKind::Error, text);
        return false;
    }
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
    if (idx < 0) {
        QString text = QStringLiteral("Couldn't find a Velmora Laser Driver device");
        if (s.product) text += QStringLiteral("\r\n   with product modelcode \"") + *s.product + QStringLiteral("\"");
        if (s.serial) text += QStringLiteral("\r\n   with serial number \"") + *s.serial + QStringLiteral("\"");
        text += QStringLiteral(".\r\n\r\nAborting program.");
        ShowMessageBox(TMsgKind::Error, text);
        return false;
    }
    Orvex2->SetDevIdx(idx);

    W::ORVEX2_LIB_IsRunningOnWine(bOnWine);
    btnSelectDevice->setVisible(!bOnWine);
    if (W::bInternalLibrary) {
        pnlLeft->setFixedWidth(434);
    } else {
        setMaximumHeight(450 + (bFWUpdatesEnabled ? 55 : 0));
    }

    const int result = Orvex2->Init(true, bRestart, bDebugVis, bVerbose, scrlpnl, nullptr, false, bVoltage,
                                    bFWUpdatesEnabled, bOnWine);
    if (result != 0) {
        QString text;
        W::ORVEX2_LIB_DecodeError(result, text);
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Couldn't open a Velmora Laser Driver device with \"-DevIdx=") +
                                            QString::number(Orvex2->DevIdx()) + QStringLiteral("\".\r\nError-Reason: \"") +
                                            text + QStringLiteral("\"\r\nAborting program."));
        return false;
    }
    return true;
}

void TFrmOrvex2::SetApplyHot(bool value) {
    FApplyHot = value;
    pnlApply->SetBorderColor(value ? clChanged : clNone);
    btnStoreAsPS1->setEnabled(!value);
    btnStoreAsPS2->setEnabled(!value);
}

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
    if (W::ORVEX2_FWR_GetWorkingMode(Orvex2->DevIdx(), mode) != 0) return 0;
    return mode;
}

void TFrmOrvex2::btnApplyClick() {
    WaitCursor wait;
    const int dev = Orvex2->DevIdx();
    const int mode = ReadWorkingMode();
    if (mode != 0) W::ORVEX2_FWR_StoreAsPermanentValues(dev);
    const auto after = [&] {
        if (mode == 0) return;
        W::ORVEX2_FWR_StoreAsPermanentValues(dev);
        W::ORVEX2_FWR_SetWorkingMode(dev, static_cast<W::T_ORVEX2_FWR_WORKINGMODE>(mode));
    };
    try {
        for (TFrmTemplate* frame : Orvex2->OrvexFrames) frame->Apply();
    } catch (...) {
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
    if (mode != 0) W::ORVEX2_FWR_RollBackToPermanentValues(dev);
    const auto after = [&] {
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
    if (!text) return;
    WaitCursor wait;
    Orvex2->SaveAsPreset(preset, text->trimmed().left(64));
}

void TFrmOrvex2::btnRecallFromPSClick(int preset) {
    WaitCursor wait;
    Orvex2->RecallPreset(preset);
}

void TFrmOrvex2::btnAddMarkerClick() {
    const int id = std::max(MarkerSymbols->checkedId(), 0);
    Orvex2->ProtocolAddMarker(QLatin1Char(kMarkerSymbols[id][0]), chkAddMarkerTime->isChecked(), true);
}

void TFrmOrvex2::btnCopyLogClick() {
    // The whole log, the selection left as it was.
    QApplication::clipboard()->setText(memoOut->toPlainText());
}

bool TFrmOrvex2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memoOut && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_C) {
            memoOut->copy();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_A) {
            memoOut->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmOrvex2::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void TFrmOrvex2::resizeEvent(QResizeEvent* event) {
    lblDbgOutput->setText(QString::asprintf("%d x %d", width(), height()));
    QWidget::resizeEvent(event);
}
