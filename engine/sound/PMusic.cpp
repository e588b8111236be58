/*
 * Plays one music file at a time through a filter graph. Play builds the graph and takes its four
 * control interfaces, Start runs it, Update polls it once per frame to rewind or restart a looping
 * piece, and Stop halts and rewinds it. m_bLoaded guards every use of those interfaces. The volume
 * is kept in m_fVolume so that a graph built later takes it up. The last instance constructed is
 * published through g_pMusic.
 */
#include "engine/sound/PMusic.h"

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/sound/NReport.h"
#include "engine/sound/NSound.h"

using namespace media;

CPMusic* g_pMusic = nullptr;

namespace {

// The longest path the graph takes, terminator included.
constexpr size_t kMaxPath = 260;

// Releases a held interface and always nulls the pointer, so a second Close releases nothing
// twice.
template <class T>
void ReleaseInterface(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

}  // namespace

CPMusic::CPMusic() : m_fVolume(cfg::musicVolume) {
  g_pMusic = this;
}

CPMusic::~CPMusic() {
  Close();
  if (g_pMusic == this) g_pMusic = nullptr;
}

HRESULT CPMusic::Play(const std::string& fileName, bool loop) {
  Close();
  m_bLoaded = false;
  m_FileName = fileName;

  const std::string path = "Data\\Music\\" + fileName;
  // The check counts the terminator: a path of 259 characters passes, and one of 260 is refused.
  if (path.size() + 1 > kMaxPath) {
    LogPrint(GetLog(), 0, "Music: the path of \"%s\" is longer than %zu characters; no music\n",
             fileName.c_str(), kMaxPath - 1);
    return E_INVALIDARG;
  }
  m_bLoop = loop;

  HRESULT hr = CreateFilterGraph(&m_pGraphBuilder);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    // Nulling the pointer keeps Close from calling Abort on a graph that was never made.
    m_pGraphBuilder = nullptr;
    return hr;
  }
  // All four queries run before any result is checked. On a failure m_bLoaded stays false, and the
  // next Close releases the interfaces already taken.
  for (HRESULT step :
       {m_pGraphBuilder->QueryInterface(&m_pMediaControl), m_pGraphBuilder->QueryInterface(&m_pMediaEvent),
        m_pGraphBuilder->QueryInterface(&m_pMediaPosition),
        m_pGraphBuilder->QueryInterface(&m_pBasicAudio)}) {
    if (FAILED(step)) {
      REPORT_SOUND_ERROR(step);
      return step;
    }
  }

  hr = m_pGraphBuilder->RenderFile(path.c_str(), nullptr);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    LogPrint(GetLog(), 0, "Music: \"%s\" is missing or cannot be played; no music\n", path.c_str());
    return hr;
  }

  m_bLoaded = true;
  // Applies the stored volume now that m_pBasicAudio exists.
  SetVolume(m_fVolume);
  return hr;
}

void CPMusic::Update() {
  if (!m_bLoaded) return;

  LONG code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  // A timeout of 0 polls without waiting. Only S_OK means an event was taken, and its parameters
  // are freed before the code is used.
  if (m_pMediaEvent->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    m_pMediaEvent->FreeEventParams(code, param1, param2);
    // At the end of the piece the graph is stopped and rewound. A looping piece is then restarted
    // by the check below, and any other piece stays at its start.
    if (code == EC_COMPLETE) {
      HRESULT hr = m_pMediaControl->Stop();
      if (FAILED(hr)) {
        REPORT_SOUND_ERROR(hr);
        return;
      }
      hr = m_pMediaPosition->put_CurrentPosition(0.0);
      if (FAILED(hr)) {
        REPORT_SOUND_ERROR(hr);
        return;
      }
    }
  }

  OAFilterState state = State_Stopped;
  HRESULT hr = m_pMediaControl->GetState(1, &state);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return;
  }
  // A running piece, or one that does not loop, is left alone. This check is also what first
  // starts a looping piece, since Play never calls Run.
  if (state == State_Running || !m_bLoop) return;

  hr = m_pMediaPosition->put_CurrentPosition(0.0);
  if (SUCCEEDED(hr)) hr = m_pMediaControl->Run();
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
}

bool CPMusic::Start() {
  m_bRunning = true;
  m_bDead = false;
  HRESULT hr = S_OK;
  if (m_bLoaded) {
    hr = m_pMediaControl->Run();
    if (FAILED(hr)) {
      REPORT_SOUND_ERROR(hr);
      return false;
    }
  }
  SetVolume(m_fVolume);
  // A success code other than S_OK from Run counts as false. Without a piece, Start always
  // succeeds.
  return !m_bLoaded || hr == S_OK;
}

void CPMusic::Stop() {
  m_bRunning = false;
  if (!m_bLoaded) return;
  HRESULT hr = m_pMediaControl->Stop();
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return;
  }
  hr = m_pMediaPosition->put_CurrentPosition(0.0);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
}

HRESULT CPMusic::SetVolume(float volume) {
  m_fVolume = volume;
  // Without a piece the volume is only stored, and Play applies it later.
  if (m_pBasicAudio == nullptr) return S_OK;
  HRESULT hr = m_pBasicAudio->put_Volume(VolumeCurve(volume));
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  return hr;
}

void CPMusic::Close() {
  ReleaseInterface(m_pBasicAudio);
  ReleaseInterface(m_pMediaControl);
  ReleaseInterface(m_pMediaEvent);
  ReleaseInterface(m_pMediaPosition);
  if (m_pGraphBuilder != nullptr) {
    m_pGraphBuilder->Abort();
    ReleaseInterface(m_pGraphBuilder);
  }
  // With the interfaces released, Update and Stop return early until Play loads again.
  m_bLoaded = false;
}
