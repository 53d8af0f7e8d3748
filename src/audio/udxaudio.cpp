#include "audio/udxaudio.h"

#include <algorithm>
#include <typeinfo>

#include "base/world.h"

namespace kestrane {

namespace {

// Performance channels of the performance and of every audio path.
constexpr uint32_t kPerformanceChannels = 64;

}  // namespace

// ---- AudioRef ----

AudioRef::AudioRef(AudioBackend* backend, AudioObject object)
    : backend_(object != kNoAudioObject ? backend : nullptr),
      object_(backend != nullptr ? object : kNoAudioObject) {}

AudioRef::AudioRef(const AudioRef& other) : backend_(other.backend_), object_(other.object_) {
  if (object_ != kNoAudioObject) backend_->addRef(object_);
}

AudioRef::AudioRef(AudioRef&& other) noexcept : backend_(other.backend_), object_(other.object_) {
  other.backend_ = nullptr;
  other.object_ = kNoAudioObject;
}

AudioRef& AudioRef::operator=(const AudioRef& other) {
  if (this != &other) {
    // Take the new reference before giving the old one back, in case both are the same object.
    if (other.object_ != kNoAudioObject) other.backend_->addRef(other.object_);
    reset();
    backend_ = other.backend_;
    object_ = other.object_;
  }
  return *this;
}

AudioRef& AudioRef::operator=(AudioRef&& other) noexcept {
  if (this != &other) {
    reset();
    backend_ = other.backend_;
    object_ = other.object_;
    other.backend_ = nullptr;
    other.object_ = kNoAudioObject;
  }
  return *this;
}

void AudioRef::reset() {
  const AudioObject object = object_;
  AudioBackend* const backend = backend_;
  object_ = kNoAudioObject;
  backend_ = nullptr;
  if (object != kNoAudioObject && backend) backend->release(object);
}

// ---- The collection and its items ----

TCollectionItem::TCollectionItem(TCollection& collection) : FCollection(&collection) {
  collection.FItems.push_back(this);
}

TCollectionItem::~TCollectionItem() {
  auto& items = FCollection->FItems;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

TCollection::~TCollection() {
  Clear();
}

TCollectionItem* TCollection::Add() {
  return FItemClass(*this);
}

void TCollection::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

// ---- The plain layer ----

TSoundCollection::TSoundCollection(AudioBackend& backend, TCollectionItemClass itemClass)
    : TCollection(itemClass), backend_(&backend) {
  FPerformance = AudioRef(backend_, backend_->createPerformance());
  FLoader = AudioRef(backend_, backend_->createLoader());
  if (FPerformance) {
    backend_->initAudio(FPerformance.get(), DMUS_APATH_SHARED_STEREOPLUSREVERB,
                        kPerformanceChannels, DMUS_AUDIOF_ALL);
  }
}

TSoundCollection::~TSoundCollection() {
  // The items first: each unloads its segment from its path while the performance still runs.
  Clear();
  FLoader.reset();
  if (FPerformance) backend_->closeDown(FPerformance.get());
  FPerformance.reset();
}

TSoundItem::TSoundItem(TSoundCollection& collection, NoAudioPathYet)
    : TCollectionItem(collection), FSoundCollection(&collection) {}

TSoundItem::TSoundItem(TSoundCollection& collection) : TSoundItem(collection, NoAudioPathYet{}) {
  InitAudioPath();
}

TSoundItem::~TSoundItem() {
  if (FSegment) Backend().unload(FSegment.get(), FAudioPath.get());
  FSegment.reset();
  FSegmentState.reset();
  FAudioPath.reset();
}

TCollectionItem* TSoundItem::Create(TCollection& collection) {
  return new TSoundItem(dynamic_cast<TSoundCollection&>(collection));
}

void TSoundItem::InitAudioPath() {
  if (!Performance()) return;
  FAudioPath = AudioRef(&Backend(), Backend().createStandardAudioPath(
                                        Performance().get(), DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                        kPerformanceChannels, true));
}

void TSoundItem::Load(const std::string& fileName) {
  AudioBackend& backend = Backend();
  FSegment.reset();
  const AudioRef& loader = FSoundCollection->FLoader;
  if (loader) FSegment = AudioRef(&backend, backend.loadSegment(loader.get(), fileName));
  if (FSegment) backend.download(FSegment.get(), FAudioPath.get());
  UpdateRepeats(FLooped);
}

int32_t TSoundItem::Play() {
  if (!Performance()) return E_POINTER;
  AudioBackend& backend = Backend();
  AudioObject state = kNoAudioObject;
  const int32_t result = backend.playSegmentEx(Performance().get(), FSegment.get(),
                                               DMUS_SEGF_SECONDARY, 0, &state, FAudioPath.get());
  FSegmentState = AudioRef(&backend, state);
  return result;
}

bool TSoundItem::IsPlaying() {
  if (!FSegment || !FSegmentState || !Performance()) return false;
  return Backend().isPlaying(Performance().get(), FSegment.get(), FSegmentState.get()) == S_OK;
}

void TSoundItem::SetLooped(bool value) {
  if (value == FLooped) return;
  FLooped = value;
  UpdateRepeats(value);
}

void TSoundItem::UpdateRepeats(bool looped) {
  if (FSegment) Backend().setRepeats(FSegment.get(), looped ? DMUS_SEG_REPEAT_INFINITE : 0);
}

// ---- The 3-D layer ----

namespace {

uint32_t modeToPlatform(T3DMode mode) {
  switch (mode) {
    case md3DHeadRelative:
      return DS3DMODE_HEADRELATIVE;
    case md3DDisabled:
      return DS3DMODE_DISABLE;
    case md3DNormal:
      break;
  }
  return DS3DMODE_NORMAL;
}

// A mode the platform should never report reads as the normal one, its default.
T3DMode modeFromPlatform(uint32_t mode) {
  switch (mode) {
    case DS3DMODE_HEADRELATIVE:
      return md3DHeadRelative;
    case DS3DMODE_DISABLE:
      return md3DDisabled;
    default:
      return md3DNormal;
  }
}

}  // namespace

float TBuffer3DParam::MinDistance() {
  return FBuffer ? FBuffer.backend()->getMinDistance(FBuffer.get()) : 0.0f;
}

void TBuffer3DParam::SetMinDistance(float value) {
  if (FBuffer) FBuffer.backend()->setMinDistance(FBuffer.get(), value, DS3D_DEFERRED);
}

float TBuffer3DParam::MaxDistance() {
  return FBuffer ? FBuffer.backend()->getMaxDistance(FBuffer.get()) : 0.0f;
}

void TBuffer3DParam::SetMaxDistance(float value) {
  if (FBuffer) FBuffer.backend()->setMaxDistance(FBuffer.get(), value, DS3D_DEFERRED);
}

T3DMode TBuffer3DParam::Mode() {
  return FBuffer ? modeFromPlatform(FBuffer.backend()->getMode(FBuffer.get())) : md3DNormal;
}

void TBuffer3DParam::SetMode(T3DMode value) {
  if (FBuffer) FBuffer.backend()->setMode(FBuffer.get(), modeToPlatform(value), DS3D_DEFERRED);
}

int32_t TBuffer3DParam::ConeOutsideVolume() {
  return FBuffer ? FBuffer.backend()->getConeOutsideVolume(FBuffer.get()) : 0;
}

void TBuffer3DParam::SetConeOutsideVolume(int32_t value) {
  if (FBuffer) FBuffer.backend()->setConeOutsideVolume(FBuffer.get(), value, DS3D_DEFERRED);
}

void TBuffer3DParam::SetPosition(const Vector3& v) {
  if (FBuffer) FBuffer.backend()->setBufferPosition(FBuffer.get(), v.x, v.y, v.z, DS3D_DEFERRED);
}

float TListener3DParam::DistanceFactor() {
  return FListener ? FListener.backend()->getDistanceFactor(FListener.get()) : 0.0f;
}

void TListener3DParam::SetDistanceFactor(float value) {
  if (FListener) FListener.backend()->setDistanceFactor(FListener.get(), value, DS3D_DEFERRED);
}

float TListener3DParam::DopplerFactor() {
  return FListener ? FListener.backend()->getDopplerFactor(FListener.get()) : 0.0f;
}

void TListener3DParam::SetDopplerFactor(float value) {
  if (FListener) FListener.backend()->setDopplerFactor(FListener.get(), value, DS3D_DEFERRED);
}

float TListener3DParam::RollOffFactor() {
  return FListener ? FListener.backend()->getRolloffFactor(FListener.get()) : 0.0f;
}

void TListener3DParam::SetRollOffFactor(float value) {
  if (FListener) FListener.backend()->setRolloffFactor(FListener.get(), value, DS3D_DEFERRED);
}

void TListener3DParam::SetPosition(const Vector3& v) {
  if (FListener) {
    FListener.backend()->setListenerPosition(FListener.get(), v.x, v.y, v.z, DS3D_DEFERRED);
  }
}

TSound3DListener::TSound3DListener() : FListenerParam(std::make_unique<TListener3DParam>()) {}

TSound3DListener::~TSound3DListener() = default;

void TSound3DListener::CommitDeferredSettings() {
  const AudioRef& listener = FListenerParam->FListener;
  if (listener) listener.backend()->commitDeferredSettings(listener.get());
}

TSound3DItem::TSound3DItem(TSoundCollection& collection)
    : TSoundItem(collection, NoAudioPathYet{}) {
  InitAudioPath();
  FBufferParam = std::make_unique<TBuffer3DParam>(F3DBuffer);
}

TSound3DItem::~TSound3DItem() {
  FBufferParam.reset();
  F3DBuffer.reset();
}

TCollectionItem* TSound3DItem::Create(TCollection& collection) {
  return new TSound3DItem(dynamic_cast<TSoundCollection&>(collection));
}

void TSound3DItem::InitAudioPath() {
  if (!Performance()) return;
  AudioBackend& backend = Backend();
  FAudioPath =
      AudioRef(&backend, backend.createStandardAudioPath(Performance().get(), DMUS_APATH_DYNAMIC_3D,
                                                         kPerformanceChannels, true));
  if (!FAudioPath) return;
  F3DBuffer =
      AudioRef(&backend, backend.getObjectInPath(FAudioPath.get(), DMUS_PCHANNEL_ALL,
                                                 DMUS_PATH_BUFFER, 0, AudioInterface::Buffer3D, 0));
}

TSound3DCollection::TSound3DCollection(AudioBackend& backend, TCollectionItemClass itemClass)
    : TSoundCollection(backend, itemClass) {
  if (!FPerformance) return;
  F3DPath = AudioRef(backend_,
                     backend_->createStandardAudioPath(FPerformance.get(), DMUS_APATH_DYNAMIC_3D,
                                                       kPerformanceChannels, true));
  backend_->setDefaultAudioPath(FPerformance.get(), F3DPath.get());
}

TSound3DCollection::~TSound3DCollection() {
  F3DPath.reset();
  FListener.reset();
}

TSound3DListener* TSound3DCollection::Listener() {
  if (!FListener) {
    FListener = std::make_unique<TSound3DListener>();
    if (F3DPath) {
      FListener->ListenerParam()->FListener =
          AudioRef(backend_, backend_->getObjectInPath(F3DPath.get(), 0, DMUS_PATH_PRIMARY_BUFFER,
                                                       0, AudioInterface::Listener3D, 0));
    }
  }
  return FListener.get();
}

TSound3DItem* addSound(TSound3DCollection& soundCollection, const std::string& fileName) {
  auto* item = dynamic_cast<TSound3DItem*>(soundCollection.Add());
  if (item == nullptr) throw std::bad_cast();
  item->SetLooped(true);
  item->Load(fileName);
  return item;
}

void SoundCollectionDeleter::operator()(TSound3DCollection* collection) const {
  delete collection;
}

}  // namespace kestrane
