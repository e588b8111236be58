// The music task: one music file at a time from "Data\Music" (a loose file
// in any format the music graph decodes), played by a filter graph, looped
// when asked and kept at the music volume. Once per frame it watches the
// graph: a looping piece starts on the first Update after Play and starts
// again from the beginning on the Update after it ended.
//
// A file that is missing or cannot be played leaves the music silent with a
// log line; nothing else changes.
#pragma once

#include <string>

#include "engine/kernel/PTask.h"
#include "platform/media/MusicGraph.h"

class CPMusic;
extern CPMusic* g_pMusic;

class CPMusic : public CPTask {
 public:
  // The game adds the task with this priority.
  static constexpr int32_t kPriority = 12;

  CPMusic();
  // Close; clears the global.
  ~CPMusic() override;

  int GetSize() const override { return 56; }
  std::string GetDescription() const override { return "CPMusic"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // Runs a loaded piece and applies the volume. False when Run fails or
  // has not finished changing state.
  bool Start() override;
  void Update() override;
  // Stops a loaded piece and rewinds it.
  void Stop() override;

  // Replaces the current piece with "Data\Music\<fileName>"; it does not
  // start playing (a looping piece starts on the next Update). A failure
  // leaves no piece loaded and is returned.
  HRESULT Play(const std::string& fileName, bool loop);
  // The racing game's name for Play.
  HRESULT Open(const std::string& fileName, bool loop) { return Play(fileName, loop); }
  // Stores the volume (0..1) and applies it to the piece by the volume
  // curve; without a piece it waits for the next one.
  HRESULT SetVolume(float volume);
  float GetVolume() const { return m_fVolume; }
  // Releases the current graph.
  void Close();

  // The name given to Play, without the folder.
  const std::string& GetFileName() const { return m_FileName; }
  bool IsLoaded() const { return m_bLoaded; }
  bool IsLooping() const { return m_bLoop; }

 private:
  media::IGraphBuilder* m_pGraphBuilder = nullptr;
  media::IMediaControl* m_pMediaControl = nullptr;
  media::IMediaEvent* m_pMediaEvent = nullptr;
  media::IMediaPosition* m_pMediaPosition = nullptr;
  media::IBasicAudio* m_pBasicAudio = nullptr;
  bool m_bLoop = false;
  std::string m_FileName;
  bool m_bLoaded = false;
  float m_fVolume = 0.0f;
};
