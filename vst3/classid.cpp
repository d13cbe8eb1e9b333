/*
 * Computes SHA-1 in memory and uses it to derive a fixed 16-byte class id from a CLAP id string.
 * sha1 pads a copy of the message and feeds it 64 bytes at a time to sha1Block, which updates five
 * 32-bit state words. classIdOf hashes the namespace bytes followed by the id, keeps the first 16
 * digest bytes and reorders them. No state is kept between calls.
 */
#include "vst3/classid.h"

#include <cstring>
#include <vector>

namespace oeqvst {

namespace {

inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// One 64-byte block of the SHA-1 compression function.
void sha1Block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 |
               uint32_t(p[4 * i + 2]) << 8 | uint32_t(p[4 * i + 3]);
    // The message schedule widens the 16 big-endian input words to 80, each new word being the XOR
    // of four earlier ones rotated left by one.
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d), k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d, k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        // The five working words shift down one place each round; only a and c take new values.
        e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

} // namespace

void sha1(const void* data, size_t size, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Message, a 1 bit, zeros to 56 mod 64 bytes, the length in bits (big-endian).
    std::vector<uint8_t> m(static_cast<const uint8_t*>(data),
                           static_cast<const uint8_t*>(data) + size);
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 7; i >= 0; --i) m.push_back(uint8_t(bits >> (8 * i)));
    for (size_t off = 0; off < m.size(); off += 64) sha1Block(h, m.data() + off);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

void classIdOf(const char* clapId, uint8_t out[16]) {
    static const uint8_t DNS_NAMESPACE[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                              0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    // A null id hashes the namespace bytes alone, the same as an empty string.
    const size_t n = clapId ? std::strlen(clapId) : 0;
    std::vector<uint8_t> name(DNS_NAMESPACE, DNS_NAMESPACE + 16);
    name.insert(name.end(), clapId, clapId + n);
    uint8_t h[20];
    sha1(name.data(), name.size(), h);
    uint8_t u[16]; // the UUID in network byte order
    std::memcpy(u, h, 16);
    u[6] = uint8_t((u[6] & 0x0F) | 0x50); // version 5
    u[8] = uint8_t((u[8] & 0x3F) | 0x80); // RFC 4122 variant
    // This reverses the first four bytes and each of the next two byte pairs, so out[0] is u[3]
    // and out[4] is u[5]; bytes 8 to 15 keep their place.
    const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out[i] = u[order[i]];
}

} // namespace oeqvst
