#pragma once

#include "store/image/config_image.h"

#include <cstddef>

// Store-internal: the length of the configuration that `image` holds, as the
// header left by the commands describes it:
//   HEADER_SIZE + extension_size + node_count * node_record_size + area_count * 190.
// The area table is always counted in 190-byte records, whatever the header's
// area_record_size says (a loaded image has 190 there). The buffer may be longer
// after records were removed; the configuration is this many bytes from its
// start, or as many in the stretches of a pending layout.
// Never more than image.size for an image that open_config accepted and
// the store's calls changed; 0 when no configuration is loaded.
size_t configured_length(const ConfigImage& image);
