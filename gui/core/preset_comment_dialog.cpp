/*
 * Asks for a preset's comment in a modal window and limits its length. The dialog filters its
 * memo's key events: a press that would exceed the limit is swallowed before the memo sees it, and
 * each release counts the text again to switch OK on or off. AskPresetComment shows the dialog and
 * hands back the text.
 */
#include "preset_comment_dialog.h"

#include "modal_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kMaxComment = 64;
}

TFrmInquireComment::TFrmInquireComment(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("   Inquire Preset Comment:   "));
    resize(262, 170);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Enter a describing comment for the preset: (max. 64 char.)"), this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    memoPS = new QPlainTextEdit(this);
    memoPS->setFont(QFont(QStringLiteral("Courier New")));
    memoPS->setFixedSize(147, 48);
    memoPS->installEventFilter(this);
    layout->addWidget(memoPS, 0, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmInquireComment::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memoPS && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Undoes the disabling by an earlier refused key, so that backspace after a full memo
        // makes OK usable again.
        OKBtn->setEnabled(true);
        const qsizetype length = memoPS->toPlainText().size();
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Characters only: backspace, delete, the cursor keys and Ctrl+V still work when full.
        const bool typed = enter || (!key->text().isEmpty() && key->text()[0].isPrint());
        // Enter adds two characters in a comment.
        if (typed && (length >= kMaxComment || (enter && length >= kMaxComment - 1))) {
            OKBtn->setEnabled(false);
            QApplication::beep();
            // Returning true keeps the key from the memo, so the character is never inserted.
            return true;
        }
    }
    // Pasted text passes the check above, so its length is judged here, once it is in the memo.
    if (watched == memoPS && event->type() == QEvent::KeyRelease)
        OKBtn->setEnabled(memoPS->toPlainText().size() <= kMaxComment);
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> AskPresetComment(QWidget* owner) {
    // One dialog per owner, freed with it.
    static QPointer<TFrmInquireComment> dialog;
    // The QPointer turns null when the owner deletes the dialog, so the next call builds a new
    // one.
    if (!dialog || dialog->parent() != owner) dialog = new TFrmInquireComment(owner);
    dialog->memoPS->clear();
    if (ShowModal(*dialog) != QDialog::Accepted) return std::nullopt;
    // OK on an empty memo returns an empty string, which is not the nullopt of Cancel.
    return dialog->memoPS->toPlainText();
}
