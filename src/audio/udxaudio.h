// The sound module: a collection of sound items, each a loaded wave played on an audio path of
// its own, and a 3-D layer with per-item 3-D buffers and one listener. 3-D settings are deferred
// and applied together by the listener's commit.
//
// Every operation is a short, fixed sequence of calls on the sound system's objects (AudioObjects),
// which reach the platform through the audio backend. An object that could not be made leaves its
// field empty, and every call that would go through an empty field is skipped: with no sound
// device, no library or no wave file the game plays on in silence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_objects.h"
#include "base/audio_backend.h"
#include "base/d3dmath.h"

namespace kestrane {

// One counted reference to a sound system object; empty when it holds none. Copying takes another
// reference, assigning over it or destroying it gives its reference back.
class AudioRef {
 public:
  AudioRef() = default;
  // Takes over the reference handed out with `object` (none for kNoAudioObject).
  AudioRef(AudioObjects* objects, AudioObject object);
  AudioRef(const AudioRef& other);
  AudioRef(AudioRef&& other) noexcept;
  AudioRef& operator=(const AudioRef& other);
  AudioRef& operator=(AudioRef&& other) noexcept;
  ~AudioRef() { reset(); }

  void reset();
  AudioObject get() const { return object_; }
  AudioObjects* objects() const { return objects_; }
  explicit operator bool() const { return object_ != kNoAudioObject; }

 private:
  AudioObjects* objects_ = nullptr;
  AudioObject object_ = kNoAudioObject;
};

class TCollection;

// The item of a collection: it joins its collection when made and leaves it when destroyed.
class TCollectionItem {
 public:
  explicit TCollectionItem(TCollection& collection);
  virtual ~TCollectionItem();
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }

 private:
  TCollection* FCollection;
};

// Makes one item of an item class in the collection given.
using TCollectionItemClass = TCollectionItem* (*)(TCollection& collection);

// A list that makes its items from the item class given at construction and destroys them with
// itself.
class TCollection {
 public:
  explicit TCollection(TCollectionItemClass itemClass) : FItemClass(itemClass) {}
  virtual ~TCollection();
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  TCollectionItem* Add();
  // Destroys every item, the last one first.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TCollectionItem* Items(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }

 private:
  friend class TCollectionItem;
  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
};

class TSoundItem;

// The performance every item plays on, and the loader of its wave files.
class TSoundCollection : public TCollection {
 public:
  TSoundCollection(AudioBackend& backend, TCollectionItemClass itemClass);
  ~TSoundCollection() override;

  // The sound system's objects of this collection and its items; shared so that a test can look
  // at them after the collection is gone.
  const std::shared_ptr<AudioObjects>& Objects() const { return objects_; }

 protected:
  friend class TSoundItem;
  std::shared_ptr<AudioObjects> objects_;
  AudioRef FLoader;
  AudioRef FPerformance;
};

// One loaded wave on an audio path of its own.
class TSoundItem : public TCollectionItem {
 public:
  explicit TSoundItem(TSoundCollection& collection);
  ~TSoundItem() override;
  // The item class of plain items: the collection must be a TSoundCollection.
  static TCollectionItem* Create(TCollection& collection);

  virtual void InitAudioPath();
  // Loads a wave file (a bare name is found in the working directory).
  void Load(const std::string& fileName);
  // Starts one more voice of the wave, mixed with whatever sounds; the result is the backend's.
  int32_t Play();
  // Whether the latest play still sounds.
  bool IsPlaying();
  bool Looped() const { return FLooped; }
  void SetLooped(bool value);

 protected:
  // For derived items, which run their own InitAudioPath: a base constructor cannot reach it.
  struct NoAudioPathYet {};
  TSoundItem(TSoundCollection& collection, NoAudioPathYet);
  AudioObjects& Objects() const { return *FSoundCollection->Objects(); }
  const AudioRef& Performance() const { return FSoundCollection->FPerformance; }
  void UpdateRepeats(bool looped);

  AudioRef FSegment;
  AudioRef FSegmentState;
  AudioRef FAudioPath;
  TSoundCollection* FSoundCollection;
  bool FLooped = false;
};

enum T3DMode { md3DNormal, md3DHeadRelative, md3DDisabled };

// The 3-D settings of one item's buffer; every write is deferred to the listener's commit.
class TBuffer3DParam {
 public:
  explicit TBuffer3DParam(AudioRef buffer) : FBuffer(std::move(buffer)) {}

  float MinDistance();
  void SetMinDistance(float value);
  float MaxDistance();
  void SetMaxDistance(float value);
  T3DMode Mode();
  void SetMode(T3DMode value);
  // Hundredths of a decibel.
  int32_t ConeOutsideVolume();
  void SetConeOutsideVolume(int32_t value);
  void SetPosition(const Vector3& v);

 private:
  const Buffer3DSettings* settings() const;
  Buffer3DSettings* deferred();
  AudioRef FBuffer;
};

// The listener's settings; every write is deferred to the commit.
class TListener3DParam {
 public:
  float DistanceFactor();
  void SetDistanceFactor(float value);
  float DopplerFactor();
  void SetDopplerFactor(float value);
  float RollOffFactor();
  void SetRollOffFactor(float value);
  void SetPosition(const Vector3& v);

 private:
  friend class TSound3DCollection;
  friend class TSound3DListener;
  const Listener3DSettings* settings() const;
  Listener3DSettings* deferred();
  AudioRef FListener;
};

class TSound3DListener {
 public:
  TSound3DListener();
  ~TSound3DListener();
  TSound3DListener(const TSound3DListener&) = delete;
  TSound3DListener& operator=(const TSound3DListener&) = delete;

  TListener3DParam* ListenerParam() { return FListenerParam.get(); }
  // Applies every deferred change of the listener and of all 3-D buffers at once.
  void CommitDeferredSettings();

 private:
  std::unique_ptr<TListener3DParam> FListenerParam;
};

// An item on a 3-D path of its own, with its buffer's settings.
class TSound3DItem : public TSoundItem {
 public:
  explicit TSound3DItem(TSoundCollection& collection);
  ~TSound3DItem() override;
  // The item class of 3-D items: the collection must be a TSoundCollection.
  static TCollectionItem* Create(TCollection& collection);

  void InitAudioPath() override;
  TBuffer3DParam* BufferParam() { return FBufferParam.get(); }

 private:
  AudioRef F3DBuffer;
  std::unique_ptr<TBuffer3DParam> FBufferParam;
};

// A collection on a performance whose default path is 3-D, with the listener of that path.
class TSound3DCollection : public TSoundCollection {
 public:
  TSound3DCollection(AudioBackend& backend, TCollectionItemClass itemClass);
  ~TSound3DCollection() override;

  // Made on the first read; later reads return the same listener.
  TSound3DListener* Listener();

 private:
  AudioRef F3DPath;
  std::unique_ptr<TSound3DListener> FListener;
};

// Adds a 3-D item to the collection and loads the wave into it with an infinite repeat count
// (callers set Looped back to false for a sound that plays once).
TSound3DItem* addSound(TSound3DCollection& soundCollection, const std::string& fileName);

}  // namespace kestrane
