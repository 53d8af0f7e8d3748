// The sound module: a collection of sound items, each a loaded wave played on an audio path of
// its own, and a 3-D layer with per-item 3-D buffers and one listener. 3-D settings are deferred
// and applied together by the listener's commit.
//
// (Skeleton: the public surface the game uses. The sound engine fills in the rest.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/d3dmath.h"

namespace kestrane {

class AudioBackend;

class TBuffer3DParam {
 public:
  void SetPosition(const Vector3& v);
};

class TListener3DParam {
 public:
  void SetPosition(const Vector3& v);
};

class TSound3DListener {
 public:
  TListener3DParam* ListenerParam() { return &FListenerParam; }
  void CommitDeferredSettings();

 private:
  TListener3DParam FListenerParam;
};

class TSound3DItem {
 public:
  TBuffer3DParam* BufferParam() { return &FBufferParam; }
  int32_t Play();
  bool IsPlaying();
  bool Looped() const { return FLooped; }
  void SetLooped(bool value) { FLooped = value; }
  void Load(const std::string& fileName);

 private:
  TBuffer3DParam FBufferParam;
  bool FLooped = false;
};

class TSound3DCollection {
 public:
  explicit TSound3DCollection(AudioBackend& backend);
  ~TSound3DCollection();
  TSound3DListener* Listener();
  TSound3DItem* Add();

 private:
  AudioBackend& backend_;
  std::unique_ptr<TSound3DListener> FListener;
  std::vector<std::unique_ptr<TSound3DItem>> items_;
};

}  // namespace kestrane
