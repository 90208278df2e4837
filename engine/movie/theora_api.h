// theora_api.h -- the libtheora functions the movie decoder calls, opened by soname on the first Ogg movie.
#pragma once

#include <theora/theora.h>

#include <string>

namespace tervalo {

#define TERVALO_THEORA_FUNCTIONS(X)                                                                     \
  X(theora_info_init) X(theora_info_clear) X(theora_comment_init) X(theora_comment_clear)                \
  X(theora_decode_header) X(theora_decode_init) X(theora_decode_packetin) X(theora_decode_YUVout)        \
  X(theora_packet_iskeyframe) X(theora_clear)

struct TheoraApi {
#define TERVALO_THEORA_SLOT(name) decltype(&::name) name = nullptr;
  TERVALO_THEORA_FUNCTIONS(TERVALO_THEORA_SLOT)
#undef TERVALO_THEORA_SLOT
};

// The table every libtheora call goes through; filled by LoadTheora.
extern TheoraApi theora_lib;

// Opens libtheora once (it and what it pulls in are mapped only by a game that plays an Ogg movie); false,
// with `why` naming the missing library or function, when this machine lacks it. Safe from any thread.
bool LoadTheora(std::string* why);

// Tests stand a soname that does not exist in for a machine without libtheora; null restores the real one.
void SetTheoraSonameForTests(const char* soname);

}  // namespace tervalo
