// The protocol log as the central object and the frames write it: lines appended, cleared.
// The main form's log memo is one; tests keep the lines in memory.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>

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
        if (FMemo) FMemo->appendPlainText(line);
    }
    void Clear() override {
        if (FMemo) FMemo->clear();
    }
    QStringList Lines() const override {
        return FMemo ? FMemo->toPlainText().split('\n') : QStringList{};
    }

private:
    QPointer<QPlainTextEdit> FMemo;
};
