/*
 * Both directions run the same shift register from the same key and exclusive-or one of its bytes
 * with each text byte. As they step it equally often and in the same order, one undoes the other.
 */
#include "update_keystream.h"

#include <cstdint>

namespace keystream {
namespace {

// The fixed values both sides share.
constexpr uint32_t kStart = 0x5EED1A57u;
constexpr int kTaps[3] = {31, 21, 1};
constexpr uint32_t kBound = 4096;
constexpr uint32_t kDivisor = 7;
constexpr uint32_t kOffset = 13;

class TRegister {
public:
    explicit TRegister(const QByteArray& key) {
        uint32_t skip = 0;
        // Without the cast, key bytes above 127 would count as negative where char is signed.
        for (char c : key) skip += static_cast<unsigned char>(c);
        while (skip > kBound) skip /= kDivisor;
        // A byte sum of 5000 is divided once to 714 and becomes 727 here; the loop includes its
        // end, so it makes 728 steps.
        skip += kOffset;
        for (uint32_t i = 0; i <= skip; ++i) Step();
    }
    // One step; the low byte of the register after it.
    uint8_t Next() {
        Step();
        return static_cast<uint8_t>(FValue);
    }

private:
    void Step() {
        uint32_t in = 0;
        // The tapped bits are combined before the shift moves them.
        for (int tap : kTaps) in ^= (FValue >> tap) & 1u;
        FValue = (FValue << 1) | in;
    }
    uint32_t FValue = kStart;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QByteArray Decipher(const QByteArray& answer, const QByteArray& key) {
    TRegister reg(key);
    QByteArray plain;
    plain.reserve(answer.size() / 2);
    for (qsizetype i = 0; i + 1 < answer.size(); i += 2) {
        const int hi = HexDigit(answer[i]);
        const int lo = HexDigit(answer[i + 1]);
        if (hi < 0 || lo < 0) throw TBadDigits();
        plain.append(static_cast<char>((hi << 4 | lo) ^ reg.Next()));
    }
    return plain;
}

QByteArray Encipher(const QByteArray& plain, const QByteArray& key) {
    TRegister reg(key);
    QByteArray cipher;
    for (char c : plain) cipher.append(static_cast<char>(static_cast<uint8_t>(c) ^ reg.Next()));
    return cipher.toHex().toUpper();
}

}  // namespace keystream
