// TColorPanel: a panel whose border carries the program's highlights. BorderColor -1 draws the
// border in the panel's own colour (no highlight). Colours are 0x00BBGGRR; as the panel's own
// colour, -1 stands for the style's window colour and -2 for its button face.
#pragma once

#include <QFrame>
#include <QString>

constexpr int clNone = -1;
constexpr int clWindow = -1;           // as a panel colour: the style's window colour
constexpr int clBtnFace = -2;          // as a panel colour: the style's button face
constexpr int clChanged = 0x008CFF;    // orange: changed parameters
constexpr int clBelowMin = 0x00FF00FF; // magenta: below the minimum
constexpr int clAboveMax = 0x000000FF; // red: above the maximum

QColor ColorFromBGR(int color);
int BGRFromColor(const QColor& color);
// Black or white, whichever reads better on a fixed background colour: a style's own text
// colour is chosen for the style's backgrounds and may vanish on a fixed one.
QColor TextColorOn(const QColor& background);
// The contrast of two colours as the rules for readable text measure it: 1 (none) to 21; text
// wants 4.5 or more.
double ContrastRatio(const QColor& a, const QColor& b);

class TColorPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TColorPanel(QWidget* owner = nullptr);

    int BorderColor() const { return FBorderColor; }
    void SetBorderColor(int color);
    // The width of the coloured border; children placed by their owner stay inside it.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    // The panel's own colour: 0x00BBGGRR, clWindow or clBtnFace (the default).
    int Color() const { return FColor; }
    void SetColor(int color);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // Left, right or centred (the default); the caption is always centred vertically.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);

    // The colours painting uses now, the style's colours put in for clWindow and clBtnFace.
    QColor FaceColor() const;
    QColor EdgeColor() const;
    // The area inside the coloured border.
    QRect InnerRect() const;
    // Where the caption is drawn, and in which colour: the style's text colour on the style's
    // own colours, else black or white for the colour it stands on.
    QRect CaptionRect() const;
    // The panel's font, made smaller for a caption wider than the panel (a value text the
    // design's width was not drawn for), so that it is not cut off.
    QFont CaptionFont() const;
    QColor CaptionColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The same for a caption font or caption rectangle already worked out.
    QRect CaptionRect(const QFont& captionFont) const;
    QColor CaptionColor(const QRect& caption) const;

    int FBorderColor = clNone;
    int FBorderWidth = 1;
    int FColor = clBtnFace;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
};
