/* Calling convention and export marks shared by the library, its bridge and its callers. */
#ifndef ORVEX2_PLATFORM_H
#define ORVEX2_PLATFORM_H

/* Exports and the USB slots use stdcall on 32-bit Windows (WINAPI); elsewhere the default. */
#if defined(_WIN32) && !defined(_WIN64)
#define ORVEX2_CALL __stdcall
#else
#define ORVEX2_CALL
#endif

/* On Windows the export table comes from the generated .def file, so functions carry no
   dllexport there (it would bring the decorated names back). */
#if defined(_WIN32)
#define ORVEX2_API
#else
#define ORVEX2_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define ORVEX2_EXTERN_C extern "C"
#else
#define ORVEX2_EXTERN_C
#endif

#define ORVEX2_EXPORT ORVEX2_EXTERN_C ORVEX2_API

#endif
