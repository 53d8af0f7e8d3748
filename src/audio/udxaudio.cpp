#include "audio/udxaudio.h"

namespace kestrane {

void TBuffer3DParam::SetPosition(const Vector3&) {}
void TListener3DParam::SetPosition(const Vector3&) {}
void TSound3DListener::CommitDeferredSettings() {}
int32_t TSound3DItem::Play() { return 0; }
bool TSound3DItem::IsPlaying() { return false; }
void TSound3DItem::Load(const std::string&) {}

TSound3DCollection::TSound3DCollection(AudioBackend& backend) : backend_(backend) {}
TSound3DCollection::~TSound3DCollection() = default;

TSound3DListener* TSound3DCollection::Listener() {
  if (!FListener) FListener = std::make_unique<TSound3DListener>();
  return FListener.get();
}

TSound3DItem* TSound3DCollection::Add() {
  items_.push_back(std::make_unique<TSound3DItem>());
  return items_.back().get();
}

}  // namespace kestrane
