// Inside the media layer only: FFmpeg demuxing and audio decoding. Nothing
// outside platform/media includes this header.
//
// A Demuxer owns the open container and hands out its packets; decoders of
// single streams are fed from it. The music graphs use one audio decoder; a
// video player adds a video decoder of the same file and dispatches the
// packets by stream index.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace media {

// FFmpeg's text for an error code.
std::string AvError(int code);

class Demuxer {
 public:
  ~Demuxer();
  static std::unique_ptr<Demuxer> Open(const std::filesystem::path& path, std::string* error);

  AVFormatContext* Format() const { return format_; }
  // The next packet of any stream; false at the end of the file or on a read error.
  bool Read(AVPacket* packet);
  // Seconds from the start of the file (the first timestamp counts as 0).
  bool Seek(int stream, double seconds);
  // Seconds, 0 when the container does not say.
  double Duration() const;

 private:
  Demuxer() = default;
  AVFormatContext* format_ = nullptr;
};

// One audio stream decoded to interleaved signed 16-bit samples at the
// stream's own rate: mono stays mono, everything else becomes stereo.
class AudioDecoder {
 public:
  ~AudioDecoder();
  // The best audio stream of the file; null (with the reason) when it has
  // none or its codec cannot be opened or its first frame cannot be decoded.
  static std::unique_ptr<AudioDecoder> Open(const std::filesystem::path& path, std::string* error);

  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  double Duration() const { return demuxer_->Duration(); }

  // Up to `frames` frames; 0 at the end of the stream.
  size_t Read(int16_t* out, size_t frames);
  // The next Read starts at this time (sample-exact where the file allows).
  bool Seek(double seconds);
  // For a decoder that has just been opened: the next Read starts at this time.
  void SkipFromStart(double seconds);

 private:
  AudioDecoder() = default;
  bool Decode();  // more samples into pending_; false at the end
  bool Convert(AVFrame* frame);

  std::unique_ptr<Demuxer> demuxer_;
  int stream_ = -1;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  int swrFormat_ = -1;
  int swrChannels_ = 0;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int channels_ = 2;
  int rate_ = 0;
  std::vector<int16_t> pending_;
  size_t pendingAt_ = 0;  // samples already handed out of pending_
  bool inputDone_ = false;
  bool ended_ = false;
  int64_t skipUntil_ = -1;  // frames before this are dropped after a seek
  int64_t cursor_ = -1;     // the frame number of the next decoded frame
  int badPackets_ = 0;
};

}  // namespace media
