// Every export of the binding table as a weak stub that answers -1; fake_library.cpp gives the
// few the tests call their real shape. No library header here: the stubs' shape is their own.
#define FAKE_EXPORT extern "C" __attribute__((weak, visibility("default")))
#define FAKE_STUB(name) FAKE_EXPORT int name() { return -1; }
#define FAKE_REQUIRED(name) FAKE_STUB(name)
#define FAKE_SUBSTITUTED(name) FAKE_STUB(name)
#ifdef FAKE_WITH_INTERNAL
#define FAKE_INTERNAL(name) FAKE_STUB(name)
#else
#define FAKE_INTERNAL(name)
#endif
#define ORVEX2_EXPORT_ROW(name, kind) FAKE_##kind(name)
#include "binding/export_table.h"
#undef ORVEX2_EXPORT_ROW
