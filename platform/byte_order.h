// Little-endian fields of the binary data files, read and written byte by
// byte so that nothing depends on the host's layout or alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t load_u16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

inline int16_t load_s16(const uint8_t* at) { return static_cast<int16_t>(load_u16(at)); }

inline uint32_t load_u32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

inline void store_u16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

inline void store_s16(uint8_t* at, int16_t value) { store_u16(at, static_cast<uint16_t>(value)); }

inline void store_u32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

// A 32-bit IEEE real.
inline float load_real(const uint8_t* at) {
  uint32_t bits = load_u32(at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void store_real(uint8_t* at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  store_u32(at, bits);
}
