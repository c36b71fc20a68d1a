// The process-wide record, filled with the WinUSB implementations from the start.
#include "usb_layer.h"
#include "winusb_slots.h"

// The values are matched to the members by position alone. UsbGetDriverVersion and
// UsbGetDevVersion share one signature, so swapping them would compile and go unnoticed; keep this
// order equal to the slot order.
UsbPointers Usb = {
    sizeof(UsbPointers),
    USB_POINTERS_VERSION,
    0,
    winusb::UsbOpenDevice,
    winusb::UsbGetDriverVersion,
    winusb::UsbGetDevVersion,
    winusb::UsbRegisterForDeviceNotification,
    winusb::UsbGetMaxPktSize,
    winusb::UsbGetStringDescr,
    winusb::UsbVendorCommand,
    winusb::UsbBulkRead,
    winusb::UsbBulkWrite,
    winusb::UsbAbortPipe,
    winusb::UsbCloseDevice,
    winusb::UsbIsOpenDevice,
    winusb::UsbResetPipe,
    winusb::UsbGetProductId,
    winusb::UsbGetDriverInfo,
    winusb::UsbCheckServiceName,
    winusb::UsbSetPipeTimeout,
};
