/*
 * Saves a picture in the format chosen by the file name's extension. WritePicture lets Qt's image
 * writer handle PNG, JPEG and bitmap, while a GIF is first built completely in memory and then
 * written in one go. For that, EncodeGif reduces the picture to a colour table, lays out the
 * header and passes the pixel indices to LzwCompress, whose codes a CodeWriter packs into bytes.
 * Failures return false with a reason in error, which success leaves untouched.
 */
#include "picture_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <unordered_map>

TPictureFormat PictureFormatOf(const QString& fileName) {
    // suffix() takes what follows the last dot: a.b.PNG gives png, and a name without a dot gives
    // an empty text and so None.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QStringLiteral("png")) return TPictureFormat::Png;
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg")) return TPictureFormat::Jpeg;
    if (extension == QStringLiteral("gif")) return TPictureFormat::Gif;
    if (extension == QStringLiteral("bmp")) return TPictureFormat::Bitmap;
    return TPictureFormat::None;
}

namespace {

bool WriteWithQt(const QImage& picture, const QString& fileName, const char* format, int quality, QString& error) {
    QImageWriter writer(fileName, format);
    if (quality >= 0) writer.setQuality(quality);
    if (writer.write(picture)) return true;
    error = writer.errorString();
    return false;
}

bool WriteBytes(const QByteArray& bytes, const QString& fileName, QString& error) {
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) return true;
    error = file.errorString();
    return false;
}

// GIF's variable-length codes, packed from the lowest bit up into sub-blocks of 255 bytes.
class CodeWriter {
public:
    void Put(int code, int bits) {
        // At most 7 bits wait here and a code has at most 12, so FBits never overflows. On an
        // empty writer, 256 in 9 bits emits 0x00 and keeps a single 1 bit; 7 in 9 bits then emits
        // 0x0F.
        FBits |= static_cast<uint32_t>(code) << FCount;
        FCount += bits;
        while (FCount >= 8) {
            Byte(static_cast<char>(FBits & 0xFF));
            FBits >>= 8;
            FCount -= 8;
        }
    }
    QByteArray Finish() {
        if (FCount > 0) Byte(static_cast<char>(FBits & 0xFF));
        // An empty block must not be flushed: its length byte 0 would already be the terminator
        // that the next line appends.
        if (!FBlock.isEmpty()) Flush();
        FOut.append('\0');
        return FOut;
    }

private:
    void Byte(char b) {
        FBlock.append(b);
        if (FBlock.size() == 255) Flush();
    }
    void Flush() {
        FOut.append(static_cast<char>(FBlock.size()));
        FOut.append(FBlock);
        FBlock.clear();
    }
    uint32_t FBits = 0;
    int FCount = 0;
    QByteArray FBlock;
    QByteArray FOut;
};

// Extends a run of pixels as long as the table knows it and writes its code when the next pixel
// breaks it. With minCodeSize 8, clear is 256, the end code 257 and the first new code 258: four
// pixels of colour 7 become 256, 7, 258, 7, 257.
QByteArray LzwCompress(const QImage& indexed, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int endOfData = clear + 1;
    constexpr int kLastCode = 4095;
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    std::unordered_map<uint32_t, int> table;
    CodeWriter out;
    out.Put(clear, codeSize);
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* row = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int c = row[x];
            if (prefix < 0) {
                prefix = c;
                continue;
            }
            // The colour takes the low 8 bits and the prefix those above, so no two pairs share a
            // key: prefix 258 with colour 5 gives 66053.
            const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | static_cast<uint32_t>(c);
            const auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            out.Put(prefix, codeSize);
            const int added = next++;
            table.emplace(key, added);
            // The reader adds its entries one code later: it widens as this entry is reached.
            if (added >= (1 << codeSize)) ++codeSize;
            // Codes may not exceed 12 bits, so the table starts over. The clear code must go out
            // before codeSize is reset, because the reader still expects the old width.
            if (added == kLastCode) {
                out.Put(clear, codeSize);
                table.clear();
                codeSize = minCodeSize + 1;
                next = clear + 2;
            }
            prefix = c;
        }
    }
    if (prefix >= 0) out.Put(prefix, codeSize);
    out.Put(endOfData, codeSize);
    return out.Finish();
}

void PutWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

QByteArray EncodeGif(const QImage& picture) {
    if (picture.isNull() || picture.width() > 0xFFFF || picture.height() > 0xFFFF) return {};
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QList<QRgb> colours = indexed.colorTable();
    int depth = 1;  // the colour table holds 2^depth entries
    while ((1 << depth) < colours.size()) ++depth;
    QByteArray out("GIF89a");
    PutWord(out, indexed.width());
    PutWord(out, indexed.height());
    out.append(static_cast<char>(0x80 | ((depth - 1) << 4) | (depth - 1)));  // global colour table
    out.append('\0');                                                       // background colour
    out.append('\0');                                                       // square pixels
    // The table's size must be a power of two: 5 colours give depth 3, and entries 5 to 7 are
    // filled with black.
    for (int k = 0; k < (1 << depth); ++k) {
        const QRgb c = k < colours.size() ? colours[k] : 0;
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, indexed.width());
    PutWord(out, indexed.height());
    out.append('\0');  // no local colour table, not interlaced
    // GIF allows no code size below 2, so a two-colour picture also starts with clear 4, end 5 and
    // first new code 6.
    const int minCodeSize = depth < 2 ? 2 : depth;
    out.append(static_cast<char>(minCodeSize));
    out.append(LzwCompress(indexed, minCodeSize));
    out.append(';');
    return out;
}

bool WritePicture(const QImage& picture, const QString& fileName, QString& error) {
    switch (PictureFormatOf(fileName)) {
    case TPictureFormat::Png:
        return WriteWithQt(picture, fileName, "png", 0, error);  // quality 0: compression level 9
    case TPictureFormat::Jpeg:
        return WriteWithQt(picture, fileName, "jpeg", 100, error);
    case TPictureFormat::Bitmap:
        return WriteWithQt(picture, fileName, "bmp", -1, error);
    case TPictureFormat::Gif: {
        const QByteArray gif = EncodeGif(picture);
        // Tested before WriteBytes opens the file, so an existing file is not truncated when there
        // is nothing to write.
        if (gif.isEmpty()) {
            error = QStringLiteral("The picture is too large for a GIF file.");
            return false;
        }
        return WriteBytes(gif, fileName, error);
    }
    case TPictureFormat::None:
        break;
    }
    error = QStringLiteral("\"") + QFileInfo(fileName).fileName() +
            QStringLiteral("\" names no picture format: use .png, .jpg, .jpeg, .gif or .bmp.");
    return false;
}
