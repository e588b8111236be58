// A DirectShow-like filter graph that plays one music file: render a file by
// its data path (any container and codec FFmpeg decodes: WAVE, Ogg Vorbis,
// MP3, WMA, ...), run, pause, stop, ask the state, move the position, set
// the volume, and poll the completion event.
//
// - The file is opened by path through the resolver: a loose file, any
//   letter case; never a member of a data archive.
// - A worker thread of the graph decodes ahead and keeps an OpenAL
//   streaming voice fed (about 0.7 s queued), so the music goes on while
//   nobody calls the graph (an inactive window runs no tasks). The caller's
//   thread only polls.
// - EC_COMPLETE is queued once all decoded sound has been played; the graph
//   stays "running" until stopped, as DirectShow's does. Stop keeps the
//   position (put_CurrentPosition(0) rewinds) and drops a pending
//   EC_COMPLETE.
// - Volume in hundredths of a decibel, -10000..0, as DirectSound's.
// - Sound off (no output device): every call succeeds, the position stays
//   where it is and no event ever comes.
// - Every interface is reference counted like COM; the graph stops and
//   frees everything when the last one is released.
#pragma once

#include "platform/win/Com.h"

#include <cstdint>
#include <memory>

#include "platform/win/WinTypes.h"

namespace snd {
class Output;
}

namespace media {

using ::ULONG;
using LONG_PTR = intptr_t;
using REFTIME = double;  // seconds
using OAFilterState = LONG;

constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG INFINITE_WAIT = -1;

constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

using win::IUnknown;

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

class IMediaEvent : public IUnknown {
 public:
  // Waits up to msTimeout (0: not at all, INFINITE_WAIT: until one comes);
  // E_ABORT when no event came.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IMediaPosition : public IUnknown {
 public:
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
};

class IBasicAudio : public IUnknown {
 public:
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;
};

class IGraphBuilder : public IUnknown {
 public:
  // VFW_E_NOT_FOUND for a missing file, VFW_E_UNSUPPORTED_STREAM when it has
  // no sound that decodes, VFW_E_WRONG_STATE when a file is rendered already.
  virtual HRESULT RenderFile(const char* file, const char* playList) = 0;
  virtual HRESULT Abort() = 0;

  virtual HRESULT QueryInterface(IMediaControl** out) = 0;
  virtual HRESULT QueryInterface(IMediaEvent** out) = 0;
  virtual HRESULT QueryInterface(IMediaPosition** out) = 0;
  virtual HRESULT QueryInterface(IBasicAudio** out) = 0;
};

// A graph on the program's default output (shared with the sound device).
HRESULT CreateFilterGraph(IGraphBuilder** graph);
// A graph on the given output; a null output makes a silent graph.
HRESULT CreateFilterGraph(std::shared_ptr<snd::Output> output, IGraphBuilder** graph);

}  // namespace media
