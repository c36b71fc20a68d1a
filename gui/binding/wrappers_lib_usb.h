// Wrappers of the library's own functions and of the USB functions.
#pragma once

#include "orvex2_wrappers.h"

#define ORVEX2_LIB_USB_WRAPPERS(X)                                                                    \
    X(ORVEX2_LIB_GetVersion, -1, (QString & text), (Text1(text)))                                     \
    X(ORVEX2_LIB_GetLibUSBVersion, -1, (QString & text), (Text1(text)))                               \
    X(ORVEX2_LIB_IsRunningOnWine, -1, (bool& isWine), (BoolOut(isWine)))                              \
    X(ORVEX2_LIB_DecodeError, -1, (int code, QString& text), (code, Text1(text)))                     \
    X(ORVEX2_USB_CloseDevice, -1, (int dev), (dev))                                                   \
    X(ORVEX2_USB_GetStrDescriptor, -1, (int dev, QString& text), (dev, Text1(text)))                  \
    X(ORVEX2_USB_GetStrDescrByIdx, -1, (int dev, uint8_t index, QString& text), (dev, index, Text1(text))) \
    X(ORVEX2_USB_IsOpenDevice, -1, (int dev, bool& isOpen), (dev, BoolOut(isOpen)))                   \
    /* Product and serial go in as filters and come back as the device's texts; only the open */ \
    /* call trims its filters. */                                                                     \
    X(ORVEX2_USB_OpenDevice, -1, (int dev, QString& product, QString& serial),                        \
      (dev, Text1(product, product.trimmed()), Text2(serial, serial.trimmed())))                      \
    X(ORVEX2_USB_OpenGetSerNumAndClose, -1, (int dev, QString& product, QString& serial),             \
      (dev, Text1(product, product), Text2(serial, serial)))

namespace Orvex2_ImportUnit {
ORVEX2_LIB_USB_WRAPPERS(ORVEX2_DECLARE_WRAPPER)

// The library's text for a result code.
QString DecodedError(int code);
}  // namespace Orvex2_ImportUnit
