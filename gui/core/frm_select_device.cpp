/*
 * Lets the user pick another laser driver and restarts the program's central object on it.
 * ShowSelectDevice stops the controller frame's polling and runs the dialog modally; showing it
 * fills the list through FormShow, and cbxDevicesClick derives the OK button's state from the mark
 * in the chosen line. OK does the whole switch before the dialog closes, and closing by OK or
 * Cancel ends in FormClose. Enumerating closes the open device, so FormClose compares the index
 * remembered in iOpenIdx with the current one to decide whether to open it again.
 */
#include "frm_select_device.h"

#include "frm_orvex2.h"
#include "frm_template.h"
#include "modal_dialogs.h"
#include "binding/orvex2_import_unit.h"
#include "splash_screen.h"
#include "wait_cursor.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace W = Orvex2_ImportUnit;

namespace {

const QByteArray kSeparator(39, '-');

// Trace of a handler's entry and exit, also when an exception passes.
struct HandlerTrace {
    // Only the pointer is kept, so the text must outlive the object; the handlers pass string
    // literals.
    const char* name;
    explicit HandlerTrace(const char* n) : name(n) { W::TraceGUIEvent(1, -1, QLatin1String(name), QLatin1String(kSeparator)); }
    ~HandlerTrace() { W::TraceGUIEvent(0, -1, QLatin1String(name), QLatin1String(kSeparator)); }
};

}  // namespace

TFrmSelectDevice::TFrmSelectDevice(TFrmOrvex2* owner) : QDialog(owner), FMainForm(owner) {
    setObjectName(QStringLiteral("FrmSelectDevice"));
    setWindowTitle(QStringLiteral("   VM Generic Laser Driver    Select a Device:"));
    resize(324, 199);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlSelectDeviceDlg"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(panel);
    auto* label = new QLabel(QStringLiteral("Choose from the following laser driver devices:"), panel);
    label->setObjectName(QStringLiteral("lblChooseDevice"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    inner->addWidget(label);
    cbxDevices = new QComboBox(panel);
    cbxDevices->setObjectName(QStringLiteral("cbxDevices"));
    cbxDevices->setFont(QFont(QStringLiteral("Courier New")));
    inner->addWidget(cbxDevices);
    inner->addStretch();
    layout->addWidget(panel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // activated fires only on a choice by the user, not on setCurrentIndex, so FormShow has to
    // call cbxDevicesClick itself.
    connect(cbxDevices, &QComboBox::activated, this, &TFrmSelectDevice::cbxDevicesClick);
    // The switch must come before accept(), because accept() leads to FormClose, which looks at
    // the index the switch has set. An exception from OKBtnClick skips accept().
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSelectDevice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // rect().center() is half the dialog's size, so the subtraction gives the top left corner: at
    // 324 x 199 it takes (161, 99) off the screen's centre.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TFrmSelectDevice::done(int result) {
    // OK, Cancel, Escape and the window's close button all pass through here, so the device is
    // dealt with whichever way the dialog ends.
    FormClose();
    QDialog::done(result);
}

void TFrmSelectDevice::FormShow() {
    HandlerTrace trace("FrmSelectDevice.FormShow");
    WaitCursor wait;
    TOrvex2_MainObj& obj = *FMainForm->Orvex2;
    // Remembered before the enumeration, as FormClose needs the index that was open when the
    // dialog appeared.
    iOpenIdx = obj.DevIdx();
    int first = -1;
    obj.EnumAllInstancesReturnFirst(first, false);
    cbxDevices->clear();
    cbxDevices->addItems(obj.InstList());
    // Filling an empty combo box selects its first line by itself. Without this reset, a current
    // device missing from the list would leave that first line chosen.
    cbxDevices->setCurrentIndex(-1);
    const QString current = QString::number(obj.DevIdx());
    for (int k = 0; k < cbxDevices->count(); ++k)
        if (cbxDevices->itemText(k).section(QLatin1Char('='), 0, 0) == current) {
            cbxDevices->setCurrentIndex(k);
            break;
        }
    cbxDevicesClick();
}

// The value is everything after the first '='. For a line shaped like "3=[*]abc" it is "[*]abc"
// and the mark is '*'.
QChar TFrmSelectDevice::SelectedMark() const {
    if (cbxDevices->currentIndex() < 0) return QChar();
    const QString value = cbxDevices->currentText().section(QLatin1Char('='), 1);
    return value.size() > 2 ? value[1] : QChar();
}

// No mark or '-' disables OK. '*' stands for the current device, which can only be chosen once its
// connection is lost, and then as a reconnect.
void TFrmSelectDevice::cbxDevicesClick() {
    OKBtn->setText(QStringLiteral("OK"));
    const QChar mark = SelectedMark();
    if (mark.isNull()) {
        OKBtn->setEnabled(false);
    } else if (mark == QLatin1Char('*')) {
        const bool lost = FMainForm->Orvex2->USBConnectionLost();
        OKBtn->setEnabled(lost);
        if (lost) OKBtn->setText(QStringLiteral("Reconnect"));
    } else {
        OKBtn->setEnabled(mark != QLatin1Char('-'));
    }
}

void TFrmSelectDevice::OKBtnClick() {
    HandlerTrace trace("FrmSelectDevice.OKBtnClick");
    const QChar mark = SelectedMark();
    // Only a blank or '*' leads to a switch; with another mark the handler returns with the
    // present device and frames untouched.
    if (mark != QLatin1Char(' ') && mark != QLatin1Char('*')) return;
    if (SplashForm) {
        SplashForm->move(FMainForm->geometry().center() - SplashForm->rect().center());
        SplashForm->show();
        move(SplashForm->pos() + QPoint(5, 5));
    }
    // Gives the splash screen a chance to paint before the calls below occupy the thread.
    QApplication::processEvents();
    QLabel* cover = FMainForm->pnlRightCoverShield;
    cover->show();
    cover->raise();
    // Shared by the normal and the exception path, so that a failed ReInit does not leave the
    // cover and the splash screen up.
    const auto after = [&] {
        cover->lower();
        cover->hide();
        if (SplashForm) SplashForm->CloseAfterMinimum();
    };
    try {
        TOrvex2_MainObj& obj = *FMainForm->Orvex2;
        // The order counts: Clear runs while the old index is still set, ReInit with the new one.
        obj.Clear();
        obj.SetDevIdx(cbxDevices->currentText().section(QLatin1Char('='), 0, 0).toInt());
        obj.ReInit();
    } catch (...) {
        after();
        throw;
    }
    after();
}

void TFrmSelectDevice::FormClose() {
    HandlerTrace trace("FrmSelectDevice.FormClose");
    TOrvex2_MainObj& obj = *FMainForm->Orvex2;
    // After a switch to another index there is nothing to reopen. Cancel leaves the index as it
    // was, and so does a reconnect; both go on to the open call.
    if (obj.DevIdx() != iOpenIdx) return;
    // The walk of FormShow closed the device.
    QString product, serial;
    const int r = W::ORVEX2_USB_OpenDevice(iOpenIdx, product, serial);
    if (r != 0) {
        QString text;
        W::ORVEX2_LIB_DecodeError(r, text);
    }
}

void ShowSelectDevice(TFrmOrvex2* mainForm) {
    // One dialog per main form, made at its first use and freed with its owner.
    static QPointer<TFrmSelectDevice> dialog;
    // The QPointer turns null when the main form deletes the dialog, so a stale pointer is never
    // reused.
    if (!dialog || dialog->parent() != mainForm) dialog = new TFrmSelectDevice(mainForm);
    // OK frees the frames with their timer; the new controller frame polls on its own.
    QPointer<QTimer> poll;
    if (TFrmTemplate* kgd = mainForm->Orvex2->MainKGD())
        poll = kgd->findChild<QTimer*>(QStringLiteral("tmrPollKGDState"));
    if (poll) poll->stop();
    // After Cancel the timer still exists and resumes with its former interval. If OK has freed
    // it, the pointer is null and nothing is started.
    const auto restart = [&] {
        if (poll) poll->start();
    };
    try {
        ShowModal(*dialog);
    } catch (...) {
        restart();
        throw;
    }
    restart();
}
