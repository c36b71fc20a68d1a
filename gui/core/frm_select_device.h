// TFrmSelectDevice: lists the devices on the indices 0..7 and switches the program to another
// one, or reconnects the current one after its USB connection was lost.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

class TFrmOrvex2;

class TFrmSelectDevice : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelectDevice(TFrmOrvex2* owner);

    void FormShow();
    void cbxDevicesClick();
    void OKBtnClick();
    void FormClose();

    QComboBox* cbxDevices;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The mark of the selected line (second character of its value); none when too short.
    QChar SelectedMark() const;

    TFrmOrvex2* FMainForm;
    int iOpenIdx = -1;
};

// The Select Device button: the controller frame's poll timer is off while the dialog is open.
void ShowSelectDevice(TFrmOrvex2* mainForm);
