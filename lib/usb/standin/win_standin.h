// Declarations of the SetupAPI, WinUSB and kernel calls the USB layer makes, for builds without
// the Windows SDK. Written from what the layer needs: only the members and constants it uses,
// with the Windows names so the same source builds against the real headers on Windows.
// The implementation (win_standin.cpp) serves the devices registered through standin.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Basic types.
typedef int BOOL;
typedef unsigned char UCHAR, BYTE, *PUCHAR, *PBYTE;
typedef char CHAR;
typedef unsigned short USHORT, WORD;
// Fixed at 32 bits, because unsigned long has 64 on 64-bit Linux and would change the layout of
// the records below. DWORD and UINT are one type here but two in the SDK, so mixing pointers to
// them compiles only against this header.
typedef uint32_t DWORD, ULONG, UINT, *PDWORD, *PULONG;
typedef int32_t LONG;
typedef uint64_t DWORDLONG;
// As wide as a pointer, so the records with a Reserved or PrivateData member differ in size
// between 32-bit and 64-bit builds.
typedef uintptr_t ULONG_PTR, DWORD_PTR;
// Every handle kind is a plain void pointer here: the compiler does not notice when a file handle
// is passed where a device set or a WinUSB handle belongs.
typedef void *HANDLE, *PVOID, *LPVOID, *HWND, *HDEVINFO, *HDEVNOTIFY, *HMODULE, *WINUSB_INTERFACE_HANDLE;
typedef WINUSB_INTERFACE_HANDLE *PWINUSB_INTERFACE_HANDLE;
typedef const char *LPCSTR, *PCSTR;
typedef char *LPSTR;
typedef void (*FARPROC)();
// Only declared, never defined here: with this header alone, callers can pass a null pointer but
// cannot create such an object.
struct OVERLAPPED;
typedef OVERLAPPED *LPOVERLAPPED;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// The -1 is widened to pointer size before the cast, so all bits are set in both 32-bit and 64-bit
// builds. CreateFileA and SetupDiGetClassDevsA report failure with this value and not with null.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Error codes (GetLastError).
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
// OpenDevicePath reports this code as USB_ERR_BUSY and any other CreateFileA failure as
// USB_ERR_OPEN.
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_GEN_FAILURE 31
#define ERROR_INVALID_PARAMETER 87
#define ERROR_SEM_TIMEOUT 121
// The expected outcome when ReadInterfacePath asks for a size with no buffer; any other code there
// makes the interface count as unreadable.
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
// The regular end of an enumeration, not a fault: GetDevicePaths_Implementation stops on it, but
// goes on to the next member after other errors.
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_DEVICE_NOT_CONNECTED 1167

// Kernel: errors, heap, files, modules.
DWORD GetLastError();
void SetLastError(DWORD code);
UINT GetErrorMode();
UINT SetErrorMode(UINT mode);

#define HEAP_ZERO_MEMORY 0x00000008
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// WinUSB needs a file handle opened with this flag, even when the transfers themselves are made
// without an OVERLAPPED.
#define FILE_FLAG_OVERLAPPED 0x40000000
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
// With this flag the module's reference count stays as it is, so the handle must not be given to
// FreeLibrary. With the next one, nameOrAddress is an address inside the module instead of a name.
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE *module);
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);

BOOL FileTimeToSystemTime(const FILETIME *fileTime, SYSTEMTIME *systemTime);

// Device-change notification.
#define DBT_DEVTYP_HANDLE 0x00000006
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
struct DEV_BROADCAST_HANDLE {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
    HANDLE dbch_handle;
    HDEVNOTIFY dbch_hdevnotify;
    GUID dbch_eventguid;
    LONG dbch_nameoffset;
    BYTE dbch_data[1];
};
// The returned handle has to be kept, since it is the only way to end the registration;
// UsbCloseDevice does that before it closes the device file.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

// SetupAPI.
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_DEVICEINTERFACE 0x00000010
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_SERVICE 0x00000004
#define SPDIT_COMPATDRIVER 0x00000002
#define LINE_LEN 256

#define DNF_INSTALLEDDRIVER 0x00040000

// The caller sets cbSize before passing the record, as SetupAPI rejects a size it does not know.
// The size follows the pointer width: 4 + 16 + 4 + 8 = 32 bytes in a 64-bit build, 28 in a 32-bit
// one.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA *PSP_DEVINFO_DATA;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA *PSP_DEVICE_INTERFACE_DATA;

// DevicePath is the start of a text that runs on past the record, so callers allocate more than
// sizeof. cbSize still holds the size of the fixed record: a path of 40 characters needs 4 + 41 =
// 45 bytes, while cbSize stays 8 with this layout.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_A *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

// DriverVersion packs four 16-bit parts, highest first: 0x0002000C00240004 reads as 2.12.36.4.
struct SP_DRVINFO_DATA_A {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    CHAR Description[LINE_LEN];
    CHAR MfgName[LINE_LEN];
    CHAR ProviderName[LINE_LEN];
    FILETIME DriverDate;
    DWORDLONG DriverVersion;
};
typedef SP_DRVINFO_DATA_A *PSP_DRVINFO_DATA_A;

struct SP_DRVINSTALL_PARAMS {
    DWORD cbSize;
    DWORD Rank;
    DWORD Flags;
    DWORD_PTR PrivateData;
    DWORD Reserved;
};
typedef SP_DRVINSTALL_PARAMS *PSP_DRVINSTALL_PARAMS;

HDEVINFO SetupDiGetClassDevsA(const GUID *classGuid, PCSTR enumerator, HWND parent, DWORD flags);
// Members count from 0; the caller raises the number until the call fails with
// ERROR_NO_MORE_ITEMS.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID *interfaceGuid, DWORD member,
                                 PSP_DEVICE_INTERFACE_DATA data);
// Made to be called twice: first without a buffer to learn requiredSize, then with a block of that
// size.
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA device);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD member, PSP_DEVINFO_DATA device);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, PDWORD regType,
                                       PBYTE buffer, DWORD bufferSize, PDWORD requiredSize);
// Has to come before SetupDiEnumDriverInfoA, which walks the list built here;
// SetupDiDestroyDriverInfoList releases it.
BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
BOOL SetupDiEnumDriverInfoA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType, DWORD member,
                            PSP_DRVINFO_DATA_A driver);
BOOL SetupDiGetDriverInstallParamsA(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_A driver,
                                    PSP_DRVINSTALL_PARAMS params);
BOOL SetupDiDestroyDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// WinUSB.
#define PIPE_TRANSFER_TIMEOUT 0x03
// The order matters: the values 0 to 3 equal the transfer type bits of a USB endpoint descriptor.
enum USBD_PIPE_TYPE { UsbdPipeTypeControl, UsbdPipeTypeIsochronous, UsbdPipeTypeBulk, UsbdPipeTypeInterrupt };

#pragma pack(push, 1)
// Exactly the 8 bytes of a USB setup packet (1 + 1 + 2 + 2 + 2); the packing keeps padding out.
struct WINUSB_SETUP_PACKET {
    UCHAR RequestType;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Length;
};
#pragma pack(pop)

// Bit 7 of PipeId gives the direction: 0x81 is endpoint 1 towards the host, 0x01 the same number
// away from it.
struct WINUSB_PIPE_INFORMATION {
    USBD_PIPE_TYPE PipeType;
    UCHAR PipeId;
    USHORT MaximumPacketSize;
    UCHAR Interval;
};
typedef WINUSB_PIPE_INFORMATION *PWINUSB_PIPE_INFORMATION;

#define USB_DEVICE_DESCRIPTOR_TYPE 0x01
#define USB_CONFIGURATION_DESCRIPTOR_TYPE 0x02
#define USB_STRING_DESCRIPTOR_TYPE 0x03

// The file must stay open as long as the WinUSB handle lives, so WinUsb_Free comes before
// CloseHandle.
BOOL WinUsb_Initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE handle);
BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE handle);
BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE handle, WINUSB_SETUP_PACKET setup, PUCHAR buffer,
                            ULONG bufferLength, PULONG transferred, LPOVERLAPPED overlapped);
// Success does not mean a whole descriptor arrived: callers compare transferred with the length
// they need.
BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE handle, UCHAR type, UCHAR index, USHORT languageId, PUCHAR buffer,
                          ULONG bufferLength, PULONG transferred);
BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR alternateSetting, UCHAR pipeIndex,
                      PWINUSB_PIPE_INFORMATION info);
BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, PUCHAR buffer, ULONG bufferLength,
                     PULONG transferred, LPOVERLAPPED overlapped);
BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, PUCHAR buffer, ULONG bufferLength,
                      PULONG transferred, LPOVERLAPPED overlapped);
BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId);
BOOL WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId);
BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, ULONG policyType, ULONG valueLength,
                          PVOID value);
