#include "audio/udxaudio.h"

#include <algorithm>
#include <typeinfo>

#include "base/world.h"

namespace kestrane {

// ---- AudioRef ----

AudioRef::AudioRef(AudioObjects* objects, AudioObject object)
    : objects_(object != kNoAudioObject ? objects : nullptr),
      object_(objects != nullptr ? object : kNoAudioObject) {}

AudioRef::AudioRef(const AudioRef& other) : objects_(other.objects_), object_(other.object_) {
  if (object_ != kNoAudioObject) objects_->addRef(object_);
}

AudioRef::AudioRef(AudioRef&& other) noexcept : objects_(other.objects_), object_(other.object_) {
  other.objects_ = nullptr;
  other.object_ = kNoAudioObject;
}

AudioRef& AudioRef::operator=(const AudioRef& other) {
  if (this != &other) {
    // Take the new reference before giving the old one back, in case both are the same object.
    if (other.object_ != kNoAudioObject) other.objects_->addRef(other.object_);
    reset();
    objects_ = other.objects_;
    object_ = other.object_;
  }
  return *this;
}

AudioRef& AudioRef::operator=(AudioRef&& other) noexcept {
  if (this != &other) {
    reset();
    objects_ = other.objects_;
    object_ = other.object_;
    other.objects_ = nullptr;
    other.object_ = kNoAudioObject;
  }
  return *this;
}

void AudioRef::reset() {
  const AudioObject object = object_;
  AudioObjects* const objects = objects_;
  object_ = kNoAudioObject;
  objects_ = nullptr;
  if (object != kNoAudioObject && objects) objects->release(object);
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
    : TCollection(itemClass), objects_(std::make_shared<AudioObjects>(backend)) {
  FPerformance = AudioRef(objects_.get(), objects_->createPerformance());
  FLoader = AudioRef(objects_.get(), objects_->createLoader());
  if (FPerformance) objects_->initAudio(FPerformance.get());
}

TSoundCollection::~TSoundCollection() {
  // The items first: each unloads its segment from its path while the performance still runs.
  Clear();
  FLoader.reset();
  if (FPerformance) objects_->closeDown(FPerformance.get());
  FPerformance.reset();
}

TSoundItem::TSoundItem(TSoundCollection& collection, NoAudioPathYet)
    : TCollectionItem(collection), FSoundCollection(&collection) {}

TSoundItem::TSoundItem(TSoundCollection& collection) : TSoundItem(collection, NoAudioPathYet{}) {
  InitAudioPath();
}

TSoundItem::~TSoundItem() {
  if (FSegment) Objects().unload(FSegment.get(), FAudioPath.get());
  FSegment.reset();
  FSegmentState.reset();
  FAudioPath.reset();
}

TCollectionItem* TSoundItem::Create(TCollection& collection) {
  return new TSoundItem(dynamic_cast<TSoundCollection&>(collection));
}

void TSoundItem::InitAudioPath() {
  if (!Performance()) return;
  FAudioPath = AudioRef(&Objects(), Objects().createStandardAudioPath(
                                        Performance().get(), DMUS_APATH_SHARED_STEREOPLUSREVERB));
}

void TSoundItem::Load(const std::string& fileName) {
  AudioObjects& objects = Objects();
  FSegment.reset();
  const AudioRef& loader = FSoundCollection->FLoader;
  if (loader) FSegment = AudioRef(&objects, objects.loadSegment(loader.get(), fileName));
  if (FSegment) objects.download(FSegment.get(), FAudioPath.get());
  UpdateRepeats(FLooped);
}

int32_t TSoundItem::Play() {
  if (!Performance()) return E_POINTER;
  AudioObjects& objects = Objects();
  AudioObject state = kNoAudioObject;
  const int32_t result =
      objects.playSegmentEx(Performance().get(), FSegment.get(), &state, FAudioPath.get());
  FSegmentState = AudioRef(&objects, state);
  return result;
}

bool TSoundItem::IsPlaying() {
  if (!FSegment || !FSegmentState || !Performance()) return false;
  return Objects().isPlaying(Performance().get(), FSegment.get(), FSegmentState.get()) == S_OK;
}

void TSoundItem::SetLooped(bool value) {
  if (value == FLooped) return;
  FLooped = value;
  UpdateRepeats(value);
}

void TSoundItem::UpdateRepeats(bool looped) {
  if (FSegment) Objects().setRepeats(FSegment.get(), looped ? DMUS_SEG_REPEAT_INFINITE : 0);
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

// A getter reads the latest value written, a setter defers it to the listener's commit; both
// are harmless without an object behind them.

float TBuffer3DParam::MinDistance() {
  const Buffer3DSettings* b = settings();
  return b ? b->minDistance : 0.0f;
}

void TBuffer3DParam::SetMinDistance(float value) {
  if (Buffer3DSettings* b = deferred()) b->minDistance = value;
}

float TBuffer3DParam::MaxDistance() {
  const Buffer3DSettings* b = settings();
  return b ? b->maxDistance : 0.0f;
}

void TBuffer3DParam::SetMaxDistance(float value) {
  if (Buffer3DSettings* b = deferred()) b->maxDistance = value;
}

T3DMode TBuffer3DParam::Mode() {
  const Buffer3DSettings* b = settings();
  return b ? modeFromPlatform(b->mode) : md3DNormal;
}

void TBuffer3DParam::SetMode(T3DMode value) {
  if (Buffer3DSettings* b = deferred()) b->mode = modeToPlatform(value);
}

int32_t TBuffer3DParam::ConeOutsideVolume() {
  const Buffer3DSettings* b = settings();
  return b ? b->coneOutsideVolume : 0;
}

void TBuffer3DParam::SetConeOutsideVolume(int32_t value) {
  if (Buffer3DSettings* b = deferred()) b->coneOutsideVolume = value;
}

void TBuffer3DParam::SetPosition(const Vector3& v) {
  if (Buffer3DSettings* b = deferred()) {
    b->position = v;
    b->positioned = true;
  }
}

const Buffer3DSettings* TBuffer3DParam::settings() const {
  return FBuffer ? FBuffer.objects()->bufferSettings(FBuffer.get()) : nullptr;
}

Buffer3DSettings* TBuffer3DParam::deferred() {
  return FBuffer ? FBuffer.objects()->deferBufferSettings(FBuffer.get()) : nullptr;
}

float TListener3DParam::DistanceFactor() {
  const Listener3DSettings* l = settings();
  return l ? l->distanceFactor : 0.0f;
}

void TListener3DParam::SetDistanceFactor(float value) {
  if (Listener3DSettings* l = deferred()) l->distanceFactor = value;
}

float TListener3DParam::DopplerFactor() {
  const Listener3DSettings* l = settings();
  return l ? l->dopplerFactor : 0.0f;
}

void TListener3DParam::SetDopplerFactor(float value) {
  if (Listener3DSettings* l = deferred()) l->dopplerFactor = value;
}

float TListener3DParam::RollOffFactor() {
  const Listener3DSettings* l = settings();
  return l ? l->rolloffFactor : 0.0f;
}

void TListener3DParam::SetRollOffFactor(float value) {
  if (Listener3DSettings* l = deferred()) l->rolloffFactor = value;
}

void TListener3DParam::SetPosition(const Vector3& v) {
  if (Listener3DSettings* l = deferred()) l->position = v;
}

const Listener3DSettings* TListener3DParam::settings() const {
  return FListener ? FListener.objects()->listenerSettings(FListener.get()) : nullptr;
}

Listener3DSettings* TListener3DParam::deferred() {
  return FListener ? FListener.objects()->deferListenerSettings(FListener.get()) : nullptr;
}

TSound3DListener::TSound3DListener() : FListenerParam(std::make_unique<TListener3DParam>()) {}

TSound3DListener::~TSound3DListener() = default;

void TSound3DListener::CommitDeferredSettings() {
  const AudioRef& listener = FListenerParam->FListener;
  if (listener) listener.objects()->commitDeferredSettings(listener.get());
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
  AudioObjects& objects = Objects();
  FAudioPath = AudioRef(
      &objects, objects.createStandardAudioPath(Performance().get(), DMUS_APATH_DYNAMIC_3D));
  if (!FAudioPath) return;
  F3DBuffer = AudioRef(&objects, objects.getObjectInPath(FAudioPath.get(), DMUS_PATH_BUFFER,
                                                         AudioInterface::Buffer3D));
}

TSound3DCollection::TSound3DCollection(AudioBackend& backend, TCollectionItemClass itemClass)
    : TSoundCollection(backend, itemClass) {
  if (!FPerformance) return;
  F3DPath = AudioRef(objects_.get(),
                     objects_->createStandardAudioPath(FPerformance.get(), DMUS_APATH_DYNAMIC_3D));
  objects_->setDefaultAudioPath(FPerformance.get(), F3DPath.get());
}

TSound3DCollection::~TSound3DCollection() {
  F3DPath.reset();
  FListener.reset();
}

TSound3DListener* TSound3DCollection::Listener() {
  if (!FListener) {
    FListener = std::make_unique<TSound3DListener>();
    if (F3DPath) {
      FListener->ListenerParam()->FListener = AudioRef(
          objects_.get(), objects_->getObjectInPath(F3DPath.get(), DMUS_PATH_PRIMARY_BUFFER,
                                                    AudioInterface::Listener3D));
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
