// TFrmInquireComment: asks for the comment of a preset to be stored, at most 64 characters.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

class TFrmInquireComment : public QDialog {
    Q_OBJECT
public:
    explicit TFrmInquireComment(QWidget* owner);
    QPlainTextEdit* memoPS;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the dialog with an empty memo; the text after OK, nullopt after Cancel.
std::optional<QString> AskPresetComment(QWidget* owner);
