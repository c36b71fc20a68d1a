/*
 * Keeps a large picture in a scrollable window, stamps point marks on it and writes it to a file.
 * TVisImage holds the picture together with the pen colour and brush, and creates the pixels only
 * when Picture() is first called after NewPicture. PaintMark turns a size into pixel distances and
 * upward y values into rows, then draws through a short-lived MarkPainter that takes its pen and
 * brush from img. Saving copies the picture onto a white sheet of img's current size, so the file
 * follows the control and not the picture.
 */
#include "frm_signal_visualisation.h"

#include "color_panel.h"
#include "message_boxes.h"
#include "picture_file.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// The designed window size. resizeEvent subtracts designed positions from it to get margins that
// stay fixed at other sizes.
constexpr int kClientWidth = 558;
constexpr int kClientHeight = 699;
constexpr int kPictureWidth = 3636;
constexpr int kPictureHeight = 645;
const QString kPictureFont = QStringLiteral("Courier New");
// Marks larger than any picture look no different; the bound keeps the arithmetic in range.
constexpr int kMarkScaleLimit = 1 << 16;

// Lines end short of their end point, rectangles and ellipses short of their right and bottom
// edges, as the marks were laid out.
class MarkPainter {
public:
    // Opens a painter on the picture for the object's lifetime, creating the picture if need be.
    // Mitred joins keep the corners of squares and triangles pointed.
    explicit MarkPainter(TVisImage& img) : FPainter(&img.Picture()) {
        QPen pen(img.PenColor, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        FPainter.setPen(pen);
        FPainter.setBrush(img.Brush);
    }
    void Line(int x1, int y1, int x2, int y2) {
        const int dx = x2 - x1, dy = y2 - y1;
        // One point per step along the longer axis, so the line has no gaps. Line(0, 0, 3, 1)
        // takes 3 steps and sets (0,0), (1,0) and (2,1); the end (3,1) stays free. Equal end
        // points draw nothing.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        if (steps == 0) return;
        // Bresenham's points from the start up to, not including, the end.
        for (int k = 0; k < steps; ++k)
            FPainter.drawPoint(x1 + static_cast<int>(std::lround(double(dx) * k / steps)),
                               y1 + static_cast<int>(std::lround(double(dy) * k / steps)));
    }
    void Rectangle(int x1, int y1, int x2, int y2) { FPainter.drawRect(Box(x1, y1, x2, y2)); }
    void Ellipse(int x1, int y1, int x2, int y2) { FPainter.drawEllipse(Box(x1, y1, x2, y2)); }
    void Polygon(std::initializer_list<QPoint> points) {
        FPainter.drawPolygon(std::data(points), static_cast<int>(points.size()));
    }

private:
    // Corners in either order; the outline covers left..right-1 and top..bottom-1.
    static QRect Box(int x1, int y1, int x2, int y2) {
        const int left = std::min(x1, x2), top = std::min(y1, y2);
        // A one pixel outline covers one column and row more than the QRect's width and height,
        // hence the -1. Box(10, 20, 15, 26) gives width 4 and height 5, and the outline covers
        // columns 10..14 and rows 20..25.
        return QRect(left, top, std::abs(x2 - x1) - 1, std::abs(y2 - y1) - 1);
    }
    QPainter FPainter;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVisImage

TVisImage::TVisImage(QWidget* parent) : QWidget(parent) {}

QImage& TVisImage::Picture() {
    // Before NewPicture has set a size the result is a null image. The fill is needed because a
    // new QImage has undefined pixels.
    if (FPicture.isNull() && !FNewPictureSize.isEmpty()) {
        FPicture = QImage(FNewPictureSize, QImage::Format_RGB32);
        FPicture.fill(Qt::white);
    }
    return FPicture;
}

// Neither resizes the control nor asks for a repaint.
void TVisImage::SetPicture(const QImage& picture) { FPicture = picture; }

void TVisImage::NewPicture(int width, int height) {
    // Dropping the old image is enough to clear: the next call of Picture() makes a white one of
    // the new size.
    FPicture = QImage();
    FNewPictureSize = QSize(width, height);
    resize(width, height);
    update();
}

void TVisImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shows where the control has been made larger than its picture.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawImage(0, 0, Picture());
}

// ---------------------------------------------------------------------------------------------
// TFrmSignalVisualisation

TFrmSignalVisualisation::TFrmSignalVisualisation(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(QStringLiteral("FrmSignalVisualisation"));
    setFont(QFont(QStringLiteral("Arial")));
    setMinimumSize(340, 420);
    setMaximumHeight(750);
    // A widget that is not yet visible gets its resize event when it is shown, so resizeEvent
    // finds the children below already made.
    resize(kClientWidth, kClientHeight);

    btnUpdate = new QPushButton(QStringLiteral("Update"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    pnlVisualisation = new QFrame(this);
    pnlVisualisation->setObjectName(QStringLiteral("pnlVisualisation"));
    scrlbxVisualisation = new QScrollArea(pnlVisualisation);
    scrlbxVisualisation->setObjectName(QStringLiteral("scrlbxVisualisation"));
    scrlbxVisualisation->setFont(QFont(kPictureFont));
    // Keeps the scroll area from stretching img to its own size; NewPicture and the owner decide
    // that size.
    scrlbxVisualisation->setWidgetResizable(false);
    img = new TVisImage;
    img->setObjectName(QStringLiteral("img"));
    // The scroll area takes ownership, which is why img is created without a parent.
    scrlbxVisualisation->setWidget(img);
    dummy = new QLabel(img);
    dummy->setObjectName(QStringLiteral("dummy"));
    dummy->setGeometry(0, 0, 21, 17);
    dummy->hide();
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Must stay last, as it uses both dummy and img.
    FormCreate();
}

QFileDialog* TFrmSignalVisualisation::DlgSavePicture() {
    if (!FDlgSavePicture) {
        FDlgSavePicture = new QFileDialog(this);
        FDlgSavePicture->setAcceptMode(QFileDialog::AcceptSave);
        // Added to a name typed without an extension, since the extension decides the format that
        // is written.
        FDlgSavePicture->setDefaultSuffix(QStringLiteral("png"));
        FDlgSavePicture->setNameFilters(
            {QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("JPEG-Graphics (*.jpg *.jpeg)"),
             QStringLiteral("GIF-Graphics (*.gif)"), QStringLiteral("Windows Bitmaps (*.bmp)"),
             QStringLiteral("Alle (*.gif *.png *.jpg *.jpeg *.bmp)")});
        FDlgSavePicture->setSizeGripEnabled(true);
    }
    return FDlgSavePicture;
}

QColorDialog* TFrmSignalVisualisation::DlgPickColor() {
    if (!FDlgPickColor) FDlgPickColor = new QColorDialog(this);
    return FDlgPickColor;
}

// Drops the owner's routine before the base class deletes the child widgets.
TFrmSignalVisualisation::~TFrmSignalVisualisation() { OnUpdate = nullptr; }

void TFrmSignalVisualisation::FormCreate() {
    FShowMode = smTimeLine;
    dummy->setFont(QFont(kPictureFont));
    img->setFont(QFont(kPictureFont));
    img->NewPicture(kPictureWidth, kPictureHeight);
}

// The buttons keep to the bottom corners, the picture's panel follows every edge.
void TFrmSignalVisualisation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    // The margins work out as 35 below the buttons' top, 84 from Save's left edge to the right
    // border, and 18 and 61 for the panel. A window of 600 x 750 puts Save at (516, 715) and makes
    // the panel 582 x 689.
    btnUpdate->setGeometry(10, h - (kClientHeight - 664), 73, 25);
    btnSave->setGeometry(w - (kClientWidth - 474), h - (kClientHeight - 664), 73, 25);
    pnlVisualisation->setGeometry(10, 12, w - (kClientWidth - 540), h - (kClientHeight - 638));
    scrlbxVisualisation->setGeometry(pnlVisualisation->rect());
}

void TFrmSignalVisualisation::btnUpdateClick() {
    if (OnUpdate) OnUpdate(btnUpdate);
}

void TFrmSignalVisualisation::PaintMark(int x, int y, TCurveMark mark, TMarkSize size, int col, int freeScale) {
    // Has to precede the MarkPainter, which reads PenColor when it is constructed. The colour
    // stays set in img afterwards.
    img->PenColor = ColorFromBGR(col);
    // The fixed sizes use their enum value, 1 for msTiny to 5 for msHuge. msMedium gives s = 3, r
    // = 4, d = 3, a = 3 and b = 2.
    const int s = size == msFree ? std::clamp(freeScale, -kMarkScaleLimit, kMarkScaleLimit) : static_cast<int>(size);
    const int r = s + 1;
    // d is the 45 degree offset for X and square; a and b are the 30 degree offsets for triangles
    // and asterisk. The tips thus lie about r from the centre.
    const int d = static_cast<int>(std::nearbyint(r * std::sqrt(2.0) / 2));
    const int a = static_cast<int>(std::nearbyint(r * std::sqrt(3.0) / 2));
    const int b = r / 2;
    const int H = img->height();  // rows count down from the top, y up from the bottom
    MarkPainter c(*img);
    switch (mark) {
    case cmCross:
        // The extra 1 makes up for the end point that Line omits. With x = 100 and r = 4 the arm
        // covers columns 96..104, evenly about the centre.
        c.Line(x - r, H - y, x + r + 1, H - y);
        c.Line(x, H - (y - r), x, H - (y + r + 1));
        break;
    case cmXMark:
        c.Line(x - d, H - (y - d), x + d + 1, H - (y + d + 1));
        c.Line(x - d, H - (y + d), x + d + 1, H - (y - d - 1));
        break;
    case cmAsterisk:
        c.Line(x, H - (y - r), x, H - (y + r + 1));
        c.Line(x - a, H - (y - b), x + a + 1, H - (y + b + 1));
        c.Line(x + a, H - (y - b), x - a - 1, H - (y + b + 1));
        break;
    case cmSquare:
        // Here the extra 1 offsets the edge Rectangle leaves out, so d = 3 gives 7 x 7 pixels
        // centred on the point.
        c.Rectangle(x - d, H - (y - d - 1), x + d + 1, H - (y + d));
        break;
    case cmDiamond:
        // A polygon's outline includes its corners, so no end correction is needed.
        c.Polygon({{x, H - (y - r)}, {x + r, H - y}, {x, H - (y + r)}, {x - r, H - y}});
        break;
    case cmTriUp:
        // With H = 645, y = 100, r = 4 and b = 2 the tip is in row 541 and the base in row 548.
        c.Polygon({{x, H - (y + r)}, {x - a, H - (y - b - 1)}, {x + a, H - (y - b - 1)}});
        break;
    case cmTriDn:
        c.Polygon({{x, H - (y - r)}, {x - a, H - (y + b + 1)}, {x + a, H - (y + b + 1)}});
        break;
    case cmCircle:
        c.Ellipse(x - r, H - (y - r - 1), x + r + 1, H - (y + r));
        break;
    }
    // Only schedules the repaint, so the painter has let go of the picture by the time paintEvent
    // reads it.
    img->update();
}

bool TFrmSignalVisualisation::SavePicture(const QString& fileName, QString& error) const {
    QImage picture(img->width(), img->height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the image is written. Where img is wider or
        // higher than its picture the sheet stays white; where it is smaller the picture is cut
        // off.
        QPainter p(&picture);
        p.drawImage(0, 0, img->Picture());
    }
    return WritePicture(picture, fileName, error);
}

void TFrmSignalVisualisation::SaveAs(const QString& fileName) {
    QString error;
    if (!SavePicture(fileName, error)) ShowMessageBox(TMsgKind::Warning, error);
}

void TFrmSignalVisualisation::btnSaveClick() {
    QFileDialog* dialog = DlgSavePicture();
    // The dialog is kept between calls and opens again as it was left.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    SaveAs(dialog->selectedFiles().constFirst());
}
