// The audio backend on OpenAL Soft, wave files decoded with libsndfile.
//
// The output opens with the first open and closes with the last close. A voice is an OpenAL
// source; a commit reaches the mixer in one step. Nothing waits on the audio: every call returns
// at once.
#pragma once

#include <memory>

#include "base/asset_files.h"
#include "base/audio_backend.h"

namespace kestrane {

// Always returns a backend: without an audio device it stays silent, and says so once on
// standard error. Wave files are read through `files` when given, else opened by path.
std::unique_ptr<AudioBackend> createOpenAlBackend(const AssetFiles* files = nullptr);

}  // namespace kestrane
