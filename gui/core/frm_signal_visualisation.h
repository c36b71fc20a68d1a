// TFrmSignalVisualisation: the window the frames draw their curves and timing diagrams into.
// A large picture in a scroll box, an Update button that asks the owner to redraw, a Save
// button that writes the picture, and point marks of eight shapes and six sizes. The window
// does not draw curves itself; its owner draws on img's picture and may resize img (the
// picture keeps its size, drawing beyond it is clipped). Closing the window only hides it.
// Every frame owns such windows but few are ever opened: the picture (9 MB at its designed
// size) and the dialogs are made on first use.
#pragma once

#include "notify_event.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

class QColorDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

enum TShowMode { smTimeLine, smSpectrum };
enum TCurveMark { cmCross, cmXMark, cmAsterisk, cmSquare, cmDiamond, cmTriUp, cmTriDn, cmCircle };
enum TMarkSize { msFree, msTiny, msSmall, msMedium, msLarge, msHuge };

// The drawing surface: a picture with the pen and brush that drawing on it uses.
class TVisImage : public QWidget {
    Q_OBJECT
public:
    explicit TVisImage(QWidget* parent = nullptr);

    // The picture; a new one is made white at the size NewPicture set when it is first asked
    // for (drawn, saved, read or shown).
    QImage& Picture();
    bool HasPicture() const { return !FPicture.isNull(); }
    // Takes this picture in place of the one it has or would make.
    void SetPicture(const QImage& picture);
    QColor PenColor = Qt::black;
    QBrush Brush = QBrush(Qt::white);

    // A new white picture of this size from now on; the control takes the same size.
    void NewPicture(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    QSize FNewPictureSize;
};

class TFrmSignalVisualisation : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSignalVisualisation(QWidget* owner = nullptr);
    ~TFrmSignalVisualisation() override;

    // A tag the owner sets before showing; the window does not act on it.
    TShowMode ShowMode() const { return FShowMode; }
    void SetShowMode(TShowMode mode) { FShowMode = mode; }
    // Set by the owner to its drawing routine; Update calls it with the button as sender.
    TNotifyEvent OnUpdate;

    // One mark at (x, y), y counted upwards from img's bottom edge, in `col` (0x00BBGGRR);
    // closed shapes are filled with img's current brush. `freeScale` sizes an msFree mark.
    void PaintMark(int x, int y, TCurveMark mark, TMarkSize size, int col, int freeScale);

    // The picture as large as img is now, written in the format the name's extension says.
    // False with the reason when it could not be written or the name says no picture format.
    bool SavePicture(const QString& fileName, QString& error) const;

    // Saves, reporting a refused name or a failed write in a box.
    void SaveAs(const QString& fileName);

    void btnUpdateClick();
    // Asks for a file name with DlgSavePicture, then SaveAs; nothing when it is cancelled.
    void btnSaveClick();

    QPushButton* btnUpdate;
    QPushButton* btnSave;
    QFrame* pnlVisualisation;
    QScrollArea* scrlbxVisualisation;
    QLabel* dummy;  // measures text in img's font
    TVisImage* img;
    // Built when first asked for and kept, so that they open again where the user left them.
    QFileDialog* DlgSavePicture();
    QColorDialog* DlgPickColor();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();

    TShowMode FShowMode = smTimeLine;
    QFileDialog* FDlgSavePicture = nullptr;
    QColorDialog* FDlgPickColor = nullptr;
};
