// TColorPanel: a panel whose border carries the program's highlights. BorderColor -1 draws the
// border in the panel's own background (no highlight); colours are 0x00BBGGRR.
#pragma once

#include <QFrame>
#include <QString>

constexpr int clNone = -1;
constexpr int clChanged = 0x008CFF;    // orange: changed parameters
constexpr int clBelowMin = 0x00FF00FF; // magenta: below the minimum
constexpr int clAboveMax = 0x000000FF; // red: above the maximum

QColor ColorFromBGR(int color);

class TColorPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TColorPanel(QWidget* owner = nullptr);

    int BorderColor() const { return FBorderColor; }
    void SetBorderColor(int color);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FBorderColor = clNone;
    int FBorderWidth = 1;
    QString FCaption;
};
