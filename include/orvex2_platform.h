/* Calling convention and export marks shared by the library, its bridge and its callers. */
#ifndef ORVEX2_PLATFORM_H
#define ORVEX2_PLATFORM_H

/* Exports and the USB slots use the Windows calling convention (WINAPI) on Windows, and in a
   Wine built-in, whose functions Windows code calls (ORVEX2_WINE_BUILTIN, set by its build);
   elsewhere the default. */
#if defined(_WIN32) && !defined(_WIN64)
#define ORVEX2_CALL __stdcall
#elif defined(ORVEX2_WINE_BUILTIN) && defined(__i386__)
#define ORVEX2_CALL __attribute__((stdcall))
#elif defined(ORVEX2_WINE_BUILTIN) && defined(__x86_64__)
#define ORVEX2_CALL __attribute__((ms_abi))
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

/* printf-style format checks of a function taking its format as parameter f and the values
   from parameter a on. gcc checks the C99 formats as "gnu_printf" (with mingw its own "printf"
   would check Microsoft's), clang knows only "printf" and checks C99 formats with it. */
#if defined(__clang__)
#define ORVEX2_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__)
#define ORVEX2_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define ORVEX2_PRINTF_FORMAT(f, a)
#endif

#endif
