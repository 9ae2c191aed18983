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

// Convert one 4-byte real; source and destination may be the same bytes.
void mbf_to_ieee(const uint8_t* source, uint8_t* destination);
void ieee_to_mbf(const uint8_t* source, uint8_t* destination);

// The same conversions between the 4 file bytes and a float in memory.
float mbf_to_float(const uint8_t* mbf);
void float_to_mbf(float value, uint8_t* mbf);
