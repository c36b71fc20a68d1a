// Pictures written to files in the format their name's extension says: PNG, JPEG, GIF or
// Windows bitmap. A name with any other extension is no picture file: nothing is written.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

enum class TPictureFormat { None, Png, Jpeg, Gif, Bitmap };

// By the extension, compared lower-cased.
TPictureFormat PictureFormatOf(const QString& fileName);

// False with the reason when the name says no picture format or the file cannot be written.
bool WritePicture(const QImage& picture, const QString& fileName, QString& error);

// The picture as a GIF file (at most 256 colours; a picture with more is reduced to 256).
// Empty when the picture is too large for the format.
QByteArray EncodeGif(const QImage& picture);
