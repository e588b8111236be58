// One film played into 32-bit pictures, standing in for DirectShow's
// multimedia streaming into a DirectDraw surface.
//
// - The file is opened by its data path through the resolver: a loose file,
//   any letter case; never a member of a data archive.
// - Pictures are X8R8G8B8 (in memory B, G, R, X), rows top first, of the
//   film's own size.
// - With sound, the film's sound plays through a music graph on the
//   program's default output, and that graph's position is the film's
//   clock. Without sound (not wanted, none in the file, or no output
//   device) the caller's elapsed time is the clock.
// - One thread: the caller's. The sound graph feeds itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

class VideoStream {
 public:
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  // The best video stream of the file; null (with the reason) when the file
  // is missing, is no film, or its first picture does not decode.
  static std::unique_ptr<VideoStream> Open(const std::string& dataPath, bool withSound, std::string* error);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasSound() const;

  // Hundredths of a decibel, -10000..0; nothing without sound.
  void SetVolume(int32_t volume);
  // Starts the sound from where it is; the first picture is due at once.
  void Run();
  // Stops the sound; pictures stay where they are.
  void Stop();

  // The film's time: the sound's position with sound, else `elapsed`.
  double Clock(double elapsed) const;
  // Decodes up to the picture due at `seconds`. True when Picture() changed.
  bool Advance(double seconds);
  // The current picture: Width() x Height() pixels.
  const uint32_t* Picture() const { return picture_.data(); }
  // No picture is left after the current one.
  bool Ended() const { return ended_; }

 private:
  VideoStream() = default;
  struct Decoding;
  bool DecodeNext();  // the next frame into decoding_'s pending frame
  void Convert();     // the pending frame into picture_

  std::unique_ptr<Decoding> decoding_;
  struct Sound;
  std::unique_ptr<Sound> sound_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> picture_;
  double pendingTime_ = 0;
  bool hasPending_ = false;
  bool ended_ = false;
};

}  // namespace media
