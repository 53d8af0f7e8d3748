// The audio backend on OpenAL Soft, wave files decoded with libsndfile.
//
// The output opens when the performance starts and closes when it closes down. Each play is a new
// voice from a small pool of sources, so plays overlap; deferred 3-D settings are held here and
// applied together at the commit. Nothing waits on the audio: every call returns at once.
#pragma once

#include <memory>

#include "base/asset_files.h"
#include "base/audio_backend.h"

namespace kestrane {

// Always returns a backend: without an audio device it stays silent, and says so once on
// standard error. Wave files are read through `files` when given, else opened by path.
std::unique_ptr<AudioBackend> createOpenAlBackend(const AssetFiles* files = nullptr);

}  // namespace kestrane
