// Microsoft Binary Format reals, as MetaStock stores every date and price.
//
//   byte:   0         1         2            3
//         +---------+---------+------------+----------+
//         | frac lo | frac md | s|frac hi7 | exponent |
//         +---------+---------+------------+----------+
//
// The exponent is biased so that 1.0 is 00 00 00 81; bit 7 of byte 2 is the
// sign; below it, then bytes 1 and 0, stand the 23 fraction bits under an
// implicit leading 1.  An exponent byte of 0 is 0.0.  The IEEE single with
// the same value has the same fraction bits and the exponent less 2.
#pragma once

#include <cstdint>
#include <cstring>

namespace mbf_detail {

constexpr uint32_t kIeeeSign = 0x80000000u;
constexpr uint32_t kIeeeFraction = 0x007FFFFFu;
constexpr int kIeeeExponentShift = 23;
constexpr int kIeeeMaxExponent = 0xFF;  // infinities and NaNs
// MBF's exponent is the IEEE one plus 2, so IEEE exponents 1 to 253 map
// one to one onto MBF exponents 3 to 255: every value that price data
// holds converts both ways exactly.
constexpr int kExponentShift = 2;
constexpr int kMbfMaxExponent = 0xFF;

inline uint32_t mbf_bits_to_ieee_bits(const uint8_t* mbf) {
  int exponent = mbf[3];
  // Exponents 1 and 2 are below the smallest normal IEEE single: too small
  // for any price, read as 0.0 like exponent 0.
  if (exponent <= kExponentShift) return 0;
  uint32_t sign = (mbf[2] & 0x80u) ? kIeeeSign : 0;
  uint32_t fraction =
      (static_cast<uint32_t>(mbf[2] & 0x7Fu) << 16) | (static_cast<uint32_t>(mbf[1]) << 8) | mbf[0];
  return sign | (static_cast<uint32_t>(exponent - kExponentShift) << kIeeeExponentShift) | fraction;
}

inline void ieee_bits_to_mbf(uint32_t bits, uint8_t* mbf) {
  uint32_t sign = bits & kIeeeSign;
  int exponent = static_cast<int>((bits >> kIeeeExponentShift) & 0xFFu);
  uint32_t fraction = bits & kIeeeFraction;
  // Zero, -0.0, subnormals and NaN have no MBF form: all become 0.0.
  if (exponent == 0 || (exponent == kIeeeMaxExponent && fraction != 0)) {
    std::memset(mbf, 0, 4);
    return;
  }
  int mbf_exponent = exponent + kExponentShift;
  if (mbf_exponent > kMbfMaxExponent) {
    // Too large for MBF (and the infinities): the largest MBF value.
    mbf_exponent = kMbfMaxExponent;
    fraction = kIeeeFraction;
  }
  mbf[0] = static_cast<uint8_t>(fraction);
  mbf[1] = static_cast<uint8_t>(fraction >> 8);
  mbf[2] = static_cast<uint8_t>(((fraction >> 16) & 0x7Fu) | (sign ? 0x80u : 0));
  mbf[3] = static_cast<uint8_t>(mbf_exponent);
}

}  // namespace mbf_detail

// The 4 bytes float_to_mbf writes, as a little-endian 32-bit word.
inline uint32_t mbf_word_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  // Normal values whose MBF exponent fits: the fraction stays, the sign
  // moves to bit 23, the exponent grows by 2 into the top byte.
  if (exponent >= 1 && exponent + 2 <= 0xFFu)
    return ((exponent + 2) << 24) | ((bits >> 8) & 0x00800000u) | (bits & 0x007FFFFFu);
  uint8_t mbf[4];
  mbf_detail::ieee_bits_to_mbf(bits, mbf);
  return static_cast<uint32_t>(mbf[0]) | static_cast<uint32_t>(mbf[1]) << 8 |
         static_cast<uint32_t>(mbf[2]) << 16 | static_cast<uint32_t>(mbf[3]) << 24;
}

// Convert one 4-byte real; source and destination may be the same bytes.
void mbf_to_ieee(const uint8_t* source, uint8_t* destination);
void ieee_to_mbf(const uint8_t* source, uint8_t* destination);

// The same conversions between the 4 file bytes and a float in memory
// (inline: every price record read or written passes through them).
inline float mbf_to_float(const uint8_t* mbf) {
  uint32_t bits = mbf_detail::mbf_bits_to_ieee_bits(mbf);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void float_to_mbf(float value, uint8_t* mbf) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  mbf_detail::ieee_bits_to_mbf(bits, mbf);
}
