// The audio backend on OpenAL Soft, wave files decoded with libsndfile.
// (Skeleton: the sound engine fills this in.)
#pragma once

#include <memory>

#include "audio/audio_backend.h"

namespace kestrane {

// Always returns a backend: without an audio device it stays silent, and says so once.
std::unique_ptr<AudioBackend> createOpenAlBackend();

}  // namespace kestrane
