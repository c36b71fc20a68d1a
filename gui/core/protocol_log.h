// The protocol log as the central object and the frames write it: lines appended, cleared.
// The main form's log memo is one; tests keep the lines in memory.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

class TStrings {
public:
    virtual ~TStrings() = default;
    virtual void Add(const QString& line) = 0;
    virtual void Clear() = 0;
    virtual QStringList Lines() const = 0;
};

class TStringList : public TStrings {
public:
    void Add(const QString& line) override { FLines << line; }
    void Clear() override { FLines.clear(); }
    QStringList Lines() const override { return FLines; }

private:
    QStringList FLines;
};

// The lines of a read-only memo.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(QPlainTextEdit* memo) : FMemo(memo) {}
    void Add(const QString& line) override {
        if (!FMemo) return;
        // An empty memo looks the same with one empty line: the memo would take the next line
        // in its place and lose the empty one.
        if (FEmptyLineOnly) {
            QTextCursor end(FMemo->document());
            end.movePosition(QTextCursor::End);
            end.insertBlock();
            end.insertText(line);
            FMemo->moveCursor(QTextCursor::End);
        } else {
            FMemo->appendPlainText(line);
        }
        FEmptyLineOnly = FMemo->document()->isEmpty();
    }
    void Clear() override {
        if (FMemo) FMemo->clear();
        FEmptyLineOnly = false;
    }
    QStringList Lines() const override {
        if (!FMemo || (FMemo->document()->isEmpty() && !FEmptyLineOnly)) return {};
        return FMemo->toPlainText().split('\n');
    }

private:
    QPointer<QPlainTextEdit> FMemo;
    bool FEmptyLineOnly = false;  // the memo's one line is an empty line that was added
};
