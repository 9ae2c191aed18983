#include "io/metastock/mbf.h"

#include <cstring>

#include "platform/byte_order.h"

using mbf_detail::ieee_bits_to_mbf;
using mbf_detail::mbf_bits_to_ieee_bits;

void mbf_to_ieee(const uint8_t* source, uint8_t* destination) {
  store_u32(destination, mbf_bits_to_ieee_bits(source));
}

void ieee_to_mbf(const uint8_t* source, uint8_t* destination) {
  ieee_bits_to_mbf(load_u32(source), destination);
}
