/*
 * Decodes the best video stream of a file into 32-bit pictures and can play the file's sound
 * through a music graph opened on the same data path. Open builds a Decoding with its own demuxer,
 * codec, packet and frame, decodes the first frame to fix the film's size, and, when sound is
 * wanted, attaches the graph whose position then serves as the clock. DecodeNext keeps one decoded
 * frame pending with its time in seconds. Advance, driven by the caller's clock, hands only the
 * last due frame to Convert, which writes it into picture_. Packets of other streams are discarded
 * here, since the graph decodes the sound from its own open of the file.
 */
#include "platform/media/VideoStream.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <filesystem>

#include "platform/media/Decoder.h"
#include "platform/media/MusicGraph.h"
#include "platform/sound/Output.h"
#include "platform/win/Files.h"

namespace media {

namespace {
// Films larger than this are refused: a corrupt header must not make us
// allocate gigabytes for one picture.
constexpr int kMaxSide = 4096;
}  // namespace

struct VideoStream::Decoding {
  // The free calls accept null members, so a Decoding left half-built by a failed Open is freed
  // whole.
  ~Decoding() {
    sws_freeContext(sws);
    avcodec_free_context(&codec);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  std::unique_ptr<Demuxer> demuxer;
  int stream = -1;
  AVRational timeBase{1, 1};
  // The stream's first timestamp; frame times are measured from it, so the film starts at 0 s.
  int64_t start = 0;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;  // the pending frame when hasPending_
  SwsContext* sws = nullptr;
  bool inputDone = false;
  int badPackets = 0;
  // -1 makes a first frame without a timestamp come out at -0.96 s, clamped to 0.
  double lastTime = -1;
};

struct VideoStream::Sound {
  ~Sound() {
    if (control) {
      // The graph is stopped before its interfaces are released.
      control->Stop();
      control->Release();
    }
    if (position) position->Release();
    if (audio) audio->Release();
    if (graph) graph->Release();
  }
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaPosition* position = nullptr;
  IBasicAudio* audio = nullptr;
};

VideoStream::~VideoStream() = default;

std::unique_ptr<VideoStream> VideoStream::Open(const std::string& dataPath, bool withSound, std::string* error) {
  auto path = win::ResolveExisting(dataPath);
  if (!path || !std::filesystem::is_regular_file(*path)) {
    if (error) *error = "the file was not found";
    return nullptr;
  }
  std::unique_ptr<VideoStream> v(new VideoStream);
  v->decoding_ = std::make_unique<Decoding>();
  Decoding& d = *v->decoding_;
  d.demuxer = Demuxer::Open(*path, error);
  // Demuxer::Open has already written the reason into error.
  if (!d.demuxer) return nullptr;
  AVFormatContext* format = d.demuxer->Format();
  const AVCodec* codec = nullptr;
  d.stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (d.stream < 0 || !codec) {
    // av_find_best_stream returns AVERROR_DECODER_NOT_FOUND when a video stream exists but no
    // decoder for it.
    if (error) *error = d.stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its pictures" : "no pictures in it";
    return nullptr;
  }
  AVStream* st = format->streams[d.stream];
  d.timeBase = st->time_base;
  d.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  d.codec = avcodec_alloc_context3(codec);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.codec || !d.packet || !d.frame) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  int r = avcodec_parameters_to_context(d.codec, st->codecpar);
  if (r >= 0) {
    d.codec->pkt_timebase = st->time_base;
    d.codec->thread_count = 1;
    r = avcodec_open2(d.codec, codec, nullptr);
  }
  if (r < 0) {
    if (error) *error = AvError(r);
    return nullptr;
  }
  // The first picture must decode, and its size is the film's.
  if (!v->DecodeNext()) {
    if (error) *error = "its pictures do not decode";
    return nullptr;
  }
  // width_ was still 0 during that first DecodeNext, so the size check against the film was
  // skipped for it; its size becomes the film's. The picture starts opaque black, and the first
  // frame stays pending until Advance converts it.
  v->width_ = d.frame->width;
  v->height_ = d.frame->height;
  v->picture_.assign(static_cast<size_t>(v->width_) * v->height_, 0xFF000000u);

  if (withSound) {
    auto output = snd::OpenDefaultOutput();
    auto sound = std::make_unique<Sound>();
    if (output && SUCCEEDED(CreateFilterGraph(output, &sound->graph)) &&
        SUCCEEDED(sound->graph->RenderFile(dataPath.c_str(), nullptr))) {
      sound->graph->QueryInterface(&sound->control);
      sound->graph->QueryInterface(&sound->position);
      sound->graph->QueryInterface(&sound->audio);
      v->sound_ = std::move(sound);
    }
  }
  return v;
}

bool VideoStream::HasSound() const {
  return sound_ != nullptr;
}

void VideoStream::SetVolume(int32_t volume) {
  if (sound_) sound_->audio->put_Volume(volume);
}

void VideoStream::Run() {
  if (sound_) sound_->control->Run();
}

void VideoStream::Stop() {
  if (sound_) sound_->control->Stop();
}

double VideoStream::Clock(double elapsed) const {
  if (!sound_) return elapsed;
  REFTIME at = 0;
  // The graph's position is in seconds from the start of the file, the same scale as pendingTime_.
  sound_->position->get_CurrentPosition(&at);
  return at;
}

bool VideoStream::DecodeNext() {
  Decoding& d = *decoding_;
  hasPending_ = false;
  while (true) {
    int r = avcodec_receive_frame(d.codec, d.frame);
    if (r == 0) {
      // Empty, oversized or resized pictures are dropped and decoding moves on to the next frame.
      if (d.frame->width <= 0 || d.frame->height <= 0 || d.frame->width > kMaxSide || d.frame->height > kMaxSide ||
          (width_ > 0 && (d.frame->width != width_ || d.frame->height != height_))) {
        // A picture of another size than the film's: not ours to show.
        av_frame_unref(d.frame);
        continue;
      }
      int64_t pts = d.frame->best_effort_timestamp;
      // With a timestamp: pts 3600, start 0 and time base 1/90000 give 0.04 s. Without one, the
      // frame comes 1/25 s after the last: 2.00 gives 2.04.
      double t = pts == AV_NOPTS_VALUE ? d.lastTime + 1.0 / 25 : (pts - d.start) * av_q2d(d.timeBase);
      if (t < 0) t = 0;
      d.lastTime = t;
      pendingTime_ = t;
      hasPending_ = true;
      return true;
    }
    // Stops at end of stream, on any real error, or on EAGAIN once input is done and the decoder
    // is drained.
    if (r == AVERROR_EOF || (r != AVERROR(EAGAIN)) || d.inputDone) {
      if (r != AVERROR_EOF && r != AVERROR(EAGAIN))
        std::fprintf(stderr, "Video: decoding stopped: %s\n", AvError(r).c_str());
      return false;
    }
    if (!d.demuxer->Read(d.packet)) {
      d.inputDone = true;
      // A null packet flushes the frames the decoder still holds.
      avcodec_send_packet(d.codec, nullptr);  // drain the decoder
      continue;
    }
    if (d.packet->stream_index == d.stream) {
      r = avcodec_send_packet(d.codec, d.packet);
      // Every damaged packet is counted, but only the first is logged.
      if (r < 0 && r != AVERROR(EAGAIN) && d.badPackets++ == 0)
        std::fprintf(stderr, "Video: a damaged picture was skipped: %s\n", AvError(r).c_str());
    }
    av_packet_unref(d.packet);
  }
}

void VideoStream::Convert() {
  Decoding& d = *decoding_;
  AVFrame* f = d.frame;
  // Source and target sizes are equal, so this converts the pixel format only; the cached context
  // is reused while the frame format stays the same.
  d.sws = sws_getCachedContext(d.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), width_, height_,
                               AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
  if (!d.sws) return;
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture_.data()), nullptr, nullptr, nullptr};
  // Rows are packed: 4 bytes per pixel, no padding.
  int stride[4] = {width_ * 4, 0, 0, 0};
  sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, stride);
  // BGR0 leaves the fourth byte 0: X8R8G8B8 readers expect it opaque.
  for (uint32_t& p : picture_) p |= 0xFF000000u;
}

bool VideoStream::Advance(double seconds) {
  bool changed = false;
  while (hasPending_ && pendingTime_ <= seconds) {
    // Only the last due picture is shown; earlier ones are dropped unconverted.
    double due = pendingTime_;
    // The due frame is cloned so that DecodeNext, which reuses decoding_->frame, can look at the
    // following one.
    AVFrame* keep = av_frame_clone(decoding_->frame);
    av_frame_unref(decoding_->frame);
    bool more = DecodeNext();
    // Stops on the kept frame when nothing follows, when the next is later than `seconds`, or when
    // time goes backwards. Example: at seconds 1.0 with frames at 0.96, 1.00 and 1.04, the loop
    // moves on to 1.00 and then shows it, leaving 1.04 pending.
    if (!more || pendingTime_ > seconds || pendingTime_ < due) {
      AVFrame* next = decoding_->frame;
      bool nextPending = hasPending_;
      double nextTime = pendingTime_;
      // Convert reads decoding_->frame, so the kept frame is swapped in and the next one is
      // restored afterwards.
      decoding_->frame = keep;
      Convert();
      av_frame_free(&decoding_->frame);
      decoding_->frame = next;
      hasPending_ = nextPending;
      pendingTime_ = nextTime;
      changed = true;
      if (!more) ended_ = true;
      break;
    }
    // A frame that a later due frame replaces is freed without conversion.
    av_frame_free(&keep);
  }
  return changed;
}

}  // namespace media
