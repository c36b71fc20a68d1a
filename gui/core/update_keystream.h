// The keystream that protects the update server's answer: hexadecimal digit pairs, each byte
// exclusive-ored with a shift register seeded from a key text. The server enciphers with the
// same routine and the same fixed values, so both sides live here.
#pragma once

#include <QByteArray>

#include <stdexcept>

namespace keystream {

// A digit pair of the answer that is not hexadecimal.
class TBadDigits : public std::runtime_error {
public:
    TBadDigits() : std::runtime_error("the answer holds a digit pair that is not hexadecimal") {}
};

// The hexadecimal answer deciphered; a last single digit of an odd answer is not used.
QByteArray Decipher(const QByteArray& answer, const QByteArray& key);
// The inverse, for the server side: the plain text enciphered into upper-case digit pairs.
QByteArray Encipher(const QByteArray& plain, const QByteArray& key);

}  // namespace keystream
