/*
 * Plays loaded waves, each on its item's own audio path, and passes 3-D settings through as
 * deferred writes. A collection creates the performance and loader that its items reach through a
 * back pointer, so the items must be destroyed before those two are released. Loading fills an
 * item's segment, playing stores the state of the latest play, and the state query needs both.
 * Counted references hold a raw pointer to the shared AudioObjects, which therefore has to outlive
 * them. When an object could not be made its reference stays empty, and the code tests for that
 * before going through it.
 */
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

// The count is left alone because the reference itself changes hands. Emptying the source is what
// keeps its destructor from releasing the same reference a second time.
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

// The reference held so far is given back first. If both sides name the same object, each still
// holds its own count, so that release leaves the incoming one valid. The self test matters:
// without it the object would be released and the reference lost.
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
  // The fields are copied and emptied before the release, so this reference already reads as empty
  // while release runs, and a second reset does nothing.
  const AudioObject object = object_;
  AudioObjects* const objects = objects_;
  object_ = kNoAudioObject;
  objects_ = nullptr;
  if (object != kNoAudioObject && objects) objects->release(object);
}

// ---- The collection and its items ----

TCollectionItem::TCollectionItem(TCollection& collection) : FCollection(&collection) {
  // The item joins from its base constructor, before the derived part exists, so nothing may call
  // virtual methods on it through the list until construction ends.
  collection.FItems.push_back(this);
}

TCollectionItem::~TCollectionItem() {
  auto& items = FCollection->FItems;
  // Later items move down one place, so an index kept for Items() may name another item after a
  // removal.
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

// For a TSoundCollection the list is already empty here: its own destructor clears it, because
// item destructors need members that are gone by this point.
TCollection::~TCollection() {
  Clear();
}

TCollectionItem* TCollection::Add() {
  // The new item has put itself into FItems, so pushing the result here would list it twice. The
  // collection owns it and callers only borrow the pointer.
  return FItemClass(*this);
}

// The loop ends because each item's destructor takes it out of FItems.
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
  // Closing down needs the performance's handle, so it comes before the reference is given back.
  if (FPerformance) objects_->closeDown(FPerformance.get());
  FPerformance.reset();
}

TSoundItem::TSoundItem(TSoundCollection& collection, NoAudioPathYet)
    : TCollectionItem(collection), FSoundCollection(&collection) {}

// A virtual call made here runs TSoundItem's version even for a derived object, which is why
// derived items use the other constructor and set up their own path.
TSoundItem::TSoundItem(TSoundCollection& collection) : TSoundItem(collection, NoAudioPathYet{}) {
  InitAudioPath();
}

TSoundItem::~TSoundItem() {
  // Unloading names both the segment and the path, so neither reference may be reset before it.
  if (FSegment) Objects().unload(FSegment.get(), FAudioPath.get());
  FSegment.reset();
  FSegmentState.reset();
  FAudioPath.reset();
}

TCollectionItem* TSoundItem::Create(TCollection& collection) {
  // The cast is on a reference, so a collection of another class throws std::bad_cast before an
  // item is made.
  return new TSoundItem(dynamic_cast<TSoundCollection&>(collection));
}

void TSoundItem::InitAudioPath() {
  if (!Performance()) return;
  FAudioPath = AudioRef(&Objects(), Objects().createStandardAudioPath(
                                        Performance().get(), DMUS_APATH_SHARED_STEREOPLUSREVERB));
}

void TSoundItem::Load(const std::string& fileName) {
  AudioObjects& objects = Objects();
  // Emptied first, so that without a loader the item is left with no wave instead of the former
  // one.
  FSegment.reset();
  const AudioRef& loader = FSoundCollection->FLoader;
  if (loader) FSegment = AudioRef(&objects, objects.loadSegment(loader.get(), fileName));
  if (FSegment) objects.download(FSegment.get(), FAudioPath.get());
  // The repeat count belongs to the segment, so a looping choice made earlier has to be applied to
  // the new one.
  UpdateRepeats(FLooped);
}

int32_t TSoundItem::Play() {
  if (!Performance()) return E_POINTER;
  AudioObjects& objects = Objects();
  // Starting from kNoAudioObject means that a play which hands out no state leaves FSegmentState
  // empty, and IsPlaying then returns false. A successful play replaces the earlier state, so
  // older voices are no longer tracked here.
  AudioObject state = kNoAudioObject;
  const int32_t result =
      objects.playSegmentEx(Performance().get(), FSegment.get(), &state, FAudioPath.get());
  FSegmentState = AudioRef(&objects, state);
  return result;
}

bool TSoundItem::IsPlaying() {
  if (!FSegment || !FSegmentState || !Performance()) return false;
  // Compared with S_OK exactly, since S_FALSE is also a success code and would pass a looser test.
  return Objects().isPlaying(Performance().get(), FSegment.get(), FSegmentState.get()) == S_OK;
}

void TSoundItem::SetLooped(bool value) {
  if (value == FLooped) return;
  FLooped = value;
  UpdateRepeats(value);
}

void TSoundItem::UpdateRepeats(bool looped) {
  // Without a segment only FLooped remembers the choice, and Load applies it later. A repeat count
  // of 0 plays the wave once.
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
  // md3DNormal and values outside the enum both end here.
  return DS3DMODE_NORMAL;
}

// One setting of a 3-D object: 0 with no object behind it.
template <typename Settings, typename T>
T read(const Settings* settings, T Settings::*field) {
  return settings != nullptr ? settings->*field : T{};
}

// T is deduced from the field and from the value, so the two types must match exactly or the call
// does not compile. With null settings the value is dropped.
template <typename Settings, typename T>
void defer(Settings* settings, T Settings::*field, const T& value) {
  if (settings != nullptr) settings->*field = value;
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
  return read(settings(), &Buffer3DSettings::minDistance);
}

void TBuffer3DParam::SetMinDistance(float value) {
  defer(deferred(), &Buffer3DSettings::minDistance, value);
}

float TBuffer3DParam::MaxDistance() {
  return read(settings(), &Buffer3DSettings::maxDistance);
}

void TBuffer3DParam::SetMaxDistance(float value) {
  defer(deferred(), &Buffer3DSettings::maxDistance, value);
}

T3DMode TBuffer3DParam::Mode() {
  // Without a buffer the value read is 0, which maps to md3DNormal.
  return modeFromPlatform(read(settings(), &Buffer3DSettings::mode));
}

void TBuffer3DParam::SetMode(T3DMode value) {
  defer(deferred(), &Buffer3DSettings::mode, modeToPlatform(value));
}

int32_t TBuffer3DParam::ConeOutsideVolume() {
  return read(settings(), &Buffer3DSettings::coneOutsideVolume);
}

void TBuffer3DParam::SetConeOutsideVolume(int32_t value) {
  defer(deferred(), &Buffer3DSettings::coneOutsideVolume, value);
}

void TBuffer3DParam::SetPosition(const Vector3& v) {
  defer(deferred(), &Buffer3DSettings::position, v);
  // The flag tells a buffer deliberately put at the origin from one that was never placed, which
  // the coordinates alone cannot show.
  defer(deferred(), &Buffer3DSettings::positioned, true);
}

const Buffer3DSettings* TBuffer3DParam::settings() const {
  // An empty reference may have no AudioObjects behind it, so it is tested before objects() is
  // used.
  return FBuffer ? FBuffer.objects()->bufferSettings(FBuffer.get()) : nullptr;
}

Buffer3DSettings* TBuffer3DParam::deferred() {
  return FBuffer ? FBuffer.objects()->deferBufferSettings(FBuffer.get()) : nullptr;
}

float TListener3DParam::DistanceFactor() {
  return read(settings(), &Listener3DSettings::distanceFactor);
}

void TListener3DParam::SetDistanceFactor(float value) {
  defer(deferred(), &Listener3DSettings::distanceFactor, value);
}

float TListener3DParam::DopplerFactor() {
  return read(settings(), &Listener3DSettings::dopplerFactor);
}

void TListener3DParam::SetDopplerFactor(float value) {
  defer(deferred(), &Listener3DSettings::dopplerFactor, value);
}

float TListener3DParam::RollOffFactor() {
  return read(settings(), &Listener3DSettings::rolloffFactor);
}

void TListener3DParam::SetRollOffFactor(float value) {
  defer(deferred(), &Listener3DSettings::rolloffFactor, value);
}

void TListener3DParam::SetPosition(const Vector3& v) {
  defer(deferred(), &Listener3DSettings::position, v);
}

const Listener3DSettings* TListener3DParam::settings() const {
  // FListener stays empty until TSound3DCollection::Listener fills it; until then getters give 0
  // and setters do nothing.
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
  // This must come before the next line: it fills F3DBuffer, and the parameter object takes a
  // counted copy of it. In the other order that copy would be empty and every 3-D setting would be
  // dropped.
  InitAudioPath();
  FBufferParam = std::make_unique<TBuffer3DParam>(F3DBuffer);
}

TSound3DItem::~TSound3DItem() {
  // Both references to the buffer go back before the base destructor unloads the segment and
  // releases the path the buffer came from.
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
  // Without a path there is no buffer to ask for, so F3DBuffer stays empty, yet BufferParam()
  // still returns an object.
  if (!FAudioPath) return;
  F3DBuffer = AudioRef(&objects, objects.getObjectInPath(FAudioPath.get(), DMUS_PATH_BUFFER,
                                                         AudioInterface::Buffer3D));
}

TSound3DCollection::TSound3DCollection(AudioBackend& backend, TCollectionItemClass itemClass)
    : TSoundCollection(backend, itemClass) {
  if (!FPerformance) return;
  F3DPath = AudioRef(objects_.get(),
                     objects_->createStandardAudioPath(FPerformance.get(), DMUS_APATH_DYNAMIC_3D));
  // Items pass their own path when they play; this collection's path also supplies the listener.
  objects_->setDefaultAudioPath(FPerformance.get(), F3DPath.get());
}

TSound3DCollection::~TSound3DCollection() {
  // These go before the base destructor runs, while the performance is still open.
  F3DPath.reset();
  FListener.reset();
}

// The result is never null: with no 3-D path the listener is still made, but holds an empty
// reference, so its settings and commit do nothing.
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
  // No segment exists yet, so this only records the choice, and the Load below turns it into the
  // infinite repeat count. A wave that fails to load still leaves a silent item in the collection,
  // which owns it.
  item->SetLooped(true);
  item->Load(fileName);
  return item;
}

void SoundCollectionDeleter::operator()(TSound3DCollection* collection) const {
  // Deleting here, where the class is complete, lets a holder elsewhere manage with a forward
  // declaration.
  delete collection;
}

}  // namespace kestrane
