// libFuzzer target: the update server's answer, deciphered with the key of a check and read,
// and the input read as a deciphered answer itself. Nothing but the refusals of its own
// (digits that are not hexadecimal, a version part that does not fit) may leave the reading.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <QByteArray>
#include <QString>

#include "core/update_answer.h"
#include "core/update_keystream.h"

namespace {

void ReadAnswer(const QByteArray& plain) {
    try {
        const update_answer::TOffer offer = update_answer::Read(QString::fromLatin1(plain));
        if (offer.versionText.isEmpty()) __builtin_trap();
        if (offer.link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QByteArray key = "http://127.0.0.1:4433/swurq.php?pn=Beamdesk&sn=xxxxxxx&over=1.2.64.675";
    try {
        const QByteArray plain = keystream::Decipher(input, key);
        if (plain.size() != input.size() / 2) __builtin_trap();
        ReadAnswer(plain);
    } catch (const keystream::TBadDigits&) {
    }
    ReadAnswer(input);
    return 0;
}
