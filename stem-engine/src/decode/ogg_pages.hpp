#pragma once
// What an Ogg Vorbis file's page headers say about where its audio lies, read without
// decoding: whether the whole of its audio sits on the file's last page.
#include <string>

namespace stem_engine {

// True when `path` is one logical Ogg stream whose first audio packet (the one after the
// three Vorbis headers) lies on the file's last page, the end-of-stream page: a stream
// shorter than one page. FFmpeg's Ogg reader trims such a stream's end by the duration it
// counts for that first packet, which gives no audio.
bool vorbis_audio_is_one_page(const std::string& path);

}  // namespace stem_engine
