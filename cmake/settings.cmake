# Settings of the build: the one place for the maker's identity and the bridge's names.
set(ORVEX2_VENDOR_ID 0x1DA7 CACHE STRING "USB vendor id of the maker's devices")
set(ORVEX2_PRODUCT_ID 0x0007 CACHE STRING "USB product id of the Orvex II family")
set(ORVEX2_INTERFACE_GUID "{6E1B4D0A-92C3-4F57-A8E1-3C0D5B7F2A91}" CACHE STRING
    "Device-interface GUID of the maker's WinUSB driver package")
set(ORVEX2_DRIVER_SERVICE "WINUSB" CACHE STRING "Expected service name of the installed driver")
set(ORVEX2_BRIDGE_FILE "linkshim.dll" CACHE STRING "File name of the USB bridge (Windows)")
set(ORVEX2_BRIDGE_FILE_NATIVE "liblinkshim.so" CACHE STRING "File name of the USB bridge (native Linux)")
set(ORVEX2_BRIDGE_ENTRY "linkshimentry" CACHE STRING "Entry point of the USB bridge")
set(ORVEX2_WEB_SERVER_URL "https://www.velmora.example/" CACHE STRING "Base address of the maker's web server")
set(ORVEX2_SUPPORT_ADDRESS "support@velmora.example" CACHE STRING "Support address shown in the About dialog")

# One generated header carries these into every C and C++ target that includes it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvex2_settings.h.in ${CMAKE_BINARY_DIR}/generated/orvex2_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
