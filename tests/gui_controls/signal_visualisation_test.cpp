// The curve window: its design and anchors, Update, the marks as drawn pixels, and saving in
// the format the file name says (GIF through our own writer, read back by Qt).
#include <gtest/gtest.h>

#include "core/frm_signal_visualisation.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/picture_file.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>

#include <vector>

namespace {

constexpr int kInk = 0x000000FF;  // red as 0x00BBGGRR

// Each test gets a temporary folder of its own for saved pictures and a list of the message boxes
// raised, so that failures can be checked without a user to answer them.
class CurveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        ASSERT_TRUE(dir.isValid());
        // The sink stores a pointer to this fixture and must be replaced before the fixture goes;
        // TearDown does that.
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            boxes.push_back({kind, text});
            return true;
        });
    }
    void TearDown() override { SetMessageBoxSink(nullptr); }
    QString File(const QString& name) const { return dir.filePath(name); }
    // The picture's pixels in the ink colour.
    static std::vector<QPoint> Inked(const QImage& picture) {
        // Points come row by row and relative to the picture passed in, so a caller that passes a
        // copied part has to shift them back. A pixel counts when it is exactly red, not a blend.
        std::vector<QPoint> points;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) == QColor(Qt::red)) points.emplace_back(x, y);
        return points;
    }
    QTemporaryDir dir;
    std::vector<std::pair<TMsgKind, QString>> boxes;
};

TEST_F(CurveWindow, CreatedAsDesignedWithItsLargePicture) {
    TFrmSignalVisualisation w;
    EXPECT_EQ(w.windowTitle(), "FrmSignalVisualisation");
    EXPECT_EQ(w.size(), QSize(558, 699));
    EXPECT_EQ(w.minimumSize(), QSize(340, 420));
    EXPECT_EQ(w.maximumHeight(), 750);
    EXPECT_EQ(w.ShowMode(), smTimeLine);
    // The picture is far wider than the window, which is why it sits in a scroll area at its full
    // size.
    EXPECT_EQ(w.img->Picture().size(), QSize(3636, 645));
    EXPECT_EQ(w.img->size(), QSize(3636, 645));
    EXPECT_EQ(w.img->font().family(), "Courier New");
    EXPECT_EQ(w.dummy->font().family(), "Courier New");
    EXPECT_EQ(w.scrlbxVisualisation->widget(), w.img);
    // The positions are checked once the window is shown, when its layout has been applied.
    w.show();
    EXPECT_EQ(w.btnUpdate->geometry(), QRect(10, 664, 73, 25));
    EXPECT_EQ(w.btnSave->geometry(), QRect(474, 664, 73, 25));
    EXPECT_EQ(w.pnlVisualisation->geometry(), QRect(10, 12, 540, 638));
    // The buttons keep to their corners, the panel to every edge.
    w.resize(700, 500);
    // The window grew by 142 in width and lost 199 in height. Update moves from 664 up to 465,
    // Save also goes from 474 right to 616, and the panel changes from 540 x 638 to 682 x 439.
    EXPECT_EQ(w.btnUpdate->geometry(), QRect(10, 465, 73, 25));
    EXPECT_EQ(w.btnSave->geometry(), QRect(616, 465, 73, 25));
    EXPECT_EQ(w.pnlVisualisation->geometry(), QRect(10, 12, 682, 439));
    // Closing only hides the window; its owner may show it again.
    w.close();
    EXPECT_FALSE(w.isVisible());
    w.SetShowMode(smSpectrum);
    EXPECT_EQ(w.ShowMode(), smSpectrum);
}

// The handler receives the button as its sender, not the window, and a click with no handler set
// must be harmless.
TEST_F(CurveWindow, UpdateAsksTheOwnerWhenItHasAHandler) {
    TFrmSignalVisualisation w;
    w.btnUpdate->click();  // no handler: nothing happens
    QObject* sender = nullptr;
    w.OnUpdate = [&](QObject* s) { sender = s; };
    w.btnUpdate->click();
    EXPECT_EQ(sender, w.btnUpdate);
}

// The test compares the whole set of red pixels with a computed cross, so both missing and extra
// pixels fail. A free size reaches its factor plus one: 0 gives 1 and 9 gives 10.
TEST_F(CurveWindow, ACrossSpansItsSizeEitherWayFromThePoint) {
    const struct {
        TMarkSize size;
        int freeScale, reach;
    } cases[] = {{msTiny, 0, 2}, {msHuge, 0, 6}, {msFree, 0, 1}, {msFree, 9, 10}};
    for (const auto& c : cases) {
        TFrmSignalVisualisation w;
        const int H = w.img->height();
        w.PaintMark(100, 50, cmCross, c.size, kInk, c.freeScale);
        std::vector<QPoint> expected;
        // The y of a mark counts upwards from the bottom, so 50 lands on row H - 50.
        for (int dy = -c.reach; dy <= c.reach; ++dy) expected.emplace_back(100, H - 50 + dy);
        // The horizontal arm leaves out its centre, which the vertical arm has already added;
        // otherwise the expected list would hold that point twice.
        for (int dx = -c.reach; dx <= c.reach; ++dx)
            if (dx != 0) expected.emplace_back(100 + dx, H - 50);
        // Looking at the lowest 80 rows and first 200 columns is enough: the largest cross spans
        // rows H - 60 to H - 40. The next line shifts the points back to rows of the full picture.
        std::vector<QPoint> inked = Inked(w.img->Picture().copy(0, H - 80, 200, 80));
        for (QPoint& p : inked) p.ry() += H - 80;
        // The expected points are listed arm by arm and the found ones row by row, so both are
        // sorted the same way before they are compared.
        auto order = [](const QPoint& a, const QPoint& b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); };
        std::sort(expected.begin(), expected.end(), order);
        std::sort(inked.begin(), inked.end(), order);
        EXPECT_EQ(inked, expected) << "size " << c.size << " factor " << c.freeScale;
    }
}

TEST_F(CurveWindow, ASquareIsOutlinedInTheColourAndFilledWithTheBrush) {
    TFrmSignalVisualisation w;
    // Blue differs from both the ink and the white ground, so outline, filling and surroundings
    // can be told apart.
    w.img->Brush = QBrush(Qt::blue);
    const int H = w.img->height();
    w.PaintMark(40, 30, cmSquare, msSmall, kInk, 0);  // r 3, half side 2
    const QImage& p = w.img->Picture();
    const int row = H - 30;
    // A half side of 2 around column 40 puts the outline on columns 38 and 42; column 43 must
    // already be white.
    EXPECT_EQ(p.pixelColor(38, row - 2), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(42, row + 2), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(40, row), QColor(Qt::blue));
    EXPECT_EQ(p.pixelColor(43, row), QColor(Qt::white));
    EXPECT_EQ(p.pixelColor(40, row + 3), QColor(Qt::white));
    EXPECT_EQ(w.img->Brush.color(), QColor(Qt::blue));  // the brush stays as it was
}

// Every mark of every size draws something, and nothing outside its box around the point.
TEST_F(CurveWindow, EveryMarkDrawsInsideItsBox) {
    TFrmSignalVisualisation w;
    const int H = w.img->height();
    // QImage compares formats as well as pixels, so this reference has to have the same format as
    // the window's picture.
    QImage white(w.img->Picture().size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    for (int mark = cmCross; mark <= cmCircle; ++mark) {
        for (int size = msTiny; size <= msHuge; ++size) {
            // The picture is wiped before each mark; what an earlier one left would otherwise
            // count as drawn by this one.
            w.img->Picture().fill(Qt::white);
            w.PaintMark(200, 100, static_cast<TCurveMark>(mark), static_cast<TMarkSize>(size), kInk, 0);
            const int reach = size + 2;  // r + 1
            const QRect box(200 - reach, H - 100 - reach, 2 * reach + 1, 2 * reach + 1);
            EXPECT_FALSE(Inked(w.img->Picture().copy(box)).empty()) << mark << "/" << size;
            // This is a copy: painting the box white leaves the window's picture alone. What
            // remains must equal the blank reference.
            QImage outside = w.img->Picture();
            // The painter is a temporary and ends with this statement, so the painting is complete
            // before the comparison.
            QPainter(&outside).fillRect(box, Qt::white);
            EXPECT_EQ(outside, white) << mark << "/" << size;
        }
    }
}

// The mark's rows count from the bottom of img as it is now, not of its picture.
TEST_F(CurveWindow, MarksCountRowsFromTheBottomOfTheImageControl) {
    TFrmSignalVisualisation w;
    w.img->resize(400, 300);
    w.PaintMark(10, 20, cmCross, msTiny, kInk, 0);
    // The control is now 300 high, so 20 from its bottom is row 280; counted from the picture's
    // 645 rows it would be 625.
    EXPECT_EQ(w.img->Picture().pixelColor(10, 280), QColor(Qt::red));
}

// A free size far beyond the picture still draws, clipped, in bounded time.
TEST_F(CurveWindow, AHugeFreeMarkCrossesThePicture) {
    TFrmSignalVisualisation w;
    const int H = w.img->height();
    // The arms would run about a thousand million pixels each way, so they must reach both side
    // edges and the top row.
    w.PaintMark(100, 50, cmCross, msFree, kInk, 1000000000);
    const QImage& p = w.img->Picture();
    EXPECT_EQ(p.pixelColor(0, H - 50), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(p.width() - 1, H - 50), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(100, 0), QColor(Qt::red));
}

TEST_F(CurveWindow, SavingWritesTheFormatTheNameSays) {
    TFrmSignalVisualisation w;
    // Saving covers the control's area, so the files are 200 x 120 although the picture behind it
    // is larger. Resizing comes before the marks because their rows count from the control's
    // bottom.
    w.img->resize(200, 120);
    w.PaintMark(50, 50, cmCircle, msHuge, kInk, 0);
    // In the 0x00BBGGRR order this is pure blue. Together with the red mark it would reveal
    // exchanged channels in a saved file.
    w.PaintMark(150, 60, cmTriUp, msLarge, 0x00FF0000, 0);
    const struct {
        const char* name;
        QByteArray format;
        // JPEG loses detail, so for it the format and the size are compared but not the pixels.
        bool exact;
    } cases[] = {{"a.png", "png", true},  {"b.PNG", "png", true},  {"c.jpg", "jpeg", false},
                 {"d.JPEG", "jpeg", false}, {"e.gif", "gif", true}, {"f.bmp", "bmp", true}};
    const QImage shown = w.img->Picture().copy(0, 0, 200, 120);
    for (const auto& c : cases) {
        QString error;
        ASSERT_TRUE(w.SavePicture(File(c.name), error)) << c.name << ": " << error.toStdString();
        QImageReader reader(File(c.name));
        // The reader goes by the file's bytes and not by its ending, so a PNG stored under a .gif
        // name would be noticed.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), c.format) << c.name;
        // Readers return differing pixel formats; converting lets the comparison depend on the
        // pixels alone.
        const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(read.size(), QSize(200, 120)) << c.name;
        if (c.exact) {
            EXPECT_EQ(read, shown) << c.name;
        }
    }
}

TEST_F(CurveWindow, ANameOfNoPictureFormatWritesNothingAndSaysSo) {
    TFrmSignalVisualisation w;
    for (const char* name : {"curve.txt", "curve"}) {
        QString error;
        EXPECT_FALSE(w.SavePicture(File(name), error)) << name;
        EXPECT_FALSE(QFileInfo::exists(File(name))) << name;
        EXPECT_TRUE(error.contains(".png")) << error.toStdString();
    }
    // SavePicture only returns its error text, while SaveAs turns it into a box. After two failed
    // SavePicture calls and this one, exactly one box has been recorded.
    w.SaveAs(File("curve.txt"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, TMsgKind::Warning);
    EXPECT_FALSE(QFileInfo::exists(File("curve.txt")));
    // A folder that does not exist is reported the same way.
    w.SaveAs(File("missing/curve.png"));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(CurveWindow, TheSaveDialogOffersThePictureFormats) {
    TFrmSignalVisualisation w;
    EXPECT_EQ(w.DlgSavePicture()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(w.DlgSavePicture()->defaultSuffix(), "png");
    const QStringList filters = w.DlgSavePicture()->nameFilters();
    ASSERT_EQ(filters.size(), 5);
    EXPECT_EQ(filters[0], "Portable Network Graphics (*.png)");
    EXPECT_EQ(filters[4], "Alle (*.gif *.png *.jpg *.jpeg *.bmp)");
}

// Large pictures run the compressor through many full code tables.
TEST_F(CurveWindow, GifPicturesReadBackExactlyUpTo256Colours) {
    QImage noisy(3636, 645, QImage::Format_RGB32);
    // The fixed seed gives the same noise on every run. Sixteen shades of red keep the colours few
    // while leaving little repetition to compress.
    QRandomGenerator random(7);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb(random.bounded(16) * 16, 0, 255));
    QImage two(5, 3, QImage::Format_RGB32);
    two.fill(Qt::black);
    two.setPixel(2, 1, qRgb(255, 255, 255));
    // A single pixel in a single colour is the smallest picture there is.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::green);
    for (const QImage& picture : {noisy, two, one}) {
        const QByteArray gif = EncodeGif(picture);
        ASSERT_FALSE(gif.isEmpty());
        QImage read;
        ASSERT_TRUE(read.loadFromData(gif, "GIF"));
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), picture) << picture.width();
    }
    QImage gradient(300, 10, QImage::Format_RGB32);  // more colours than GIF holds
    // Red and green together differ for all 300 columns and blue for the ten rows, so the picture
    // has 3000 colours. They have to be reduced, and therefore just the size is compared
    // afterwards.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 10; ++y) gradient.setPixel(x, y, qRgb(x % 256, x / 2, y * 20));
    QImage read;
    EXPECT_TRUE(read.loadFromData(EncodeGif(gradient), "GIF"));
    EXPECT_EQ(read.size(), gradient.size());
}

}  // namespace
