#include "audio/platform/openal_backend.h"

namespace kestrane {

std::unique_ptr<AudioBackend> createOpenAlBackend() { return std::make_unique<NullAudioBackend>(); }

}  // namespace kestrane
