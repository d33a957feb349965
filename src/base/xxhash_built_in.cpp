// xxHash for the Windows build, which Debian has no library of: the header's
// own code, compiled here, with the SSE2 that every x86-64 has. The entry
// points of the library's dispatching build, which the digest calls, lead to
// that code.
#define XXH_IMPLEMENTATION
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#include <xxh_x86dispatch.h>

// The dispatching header names the plain update after the dispatching one.
#undef XXH3_128bits_update

extern "C" XXH_errorcode XXH3_128bits_update_dispatch(XXH3_state_t* state, const void* input, size_t len) {
  return XXH3_128bits_update(state, input, len);
}
