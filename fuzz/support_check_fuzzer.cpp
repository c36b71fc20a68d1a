// libFuzzer target: a support file as it comes back from a customer. The check judges it
// without leaving the text, and the counters of its lines decode or are refused.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDateTime>

#include "core/support_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const support_check::TCheck check = support_check::CheckSupportText(bytes);
    if (!check.faulty && !check.judged) __builtin_trap();
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    support_check::Inspect(support_check::SplitLines(check.working), when);
    support_check::Inspect(support_check::SplitLines(QString::fromLatin1(bytes)), when);
    return 0;
}
