/*
 * Uses FFmpeg to open a media file and turn its best audio stream into interleaved signed 16-bit
 * samples, at the stream's own rate, in mono or stereo. Demuxer owns the format context and reads
 * and seeks packets. AudioDecoder owns a Demuxer, codec, packet, frame and resampler, and feeds
 * packets to the decoder until converted samples wait in pending_. Read copies from pending_
 * starting at pendingAt_ and refills it through Decode. Seek and SkipFromStart trim samples before
 * a target using cursor_ (output frame of the next converted sample, -1 if unknown) and skipUntil_
 * (target frame, -1 if none).
 */
#include "platform/media/Decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace media {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// ---------------------------------------------------------------------------
// Demuxer

Demuxer::~Demuxer() {
  if (format_) avformat_close_input(&format_);
}

std::unique_ptr<Demuxer> Demuxer::Open(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<Demuxer> d(new Demuxer);
  int r = avformat_open_input(&d->format_, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    // Reset so the destructor does not close a context that failed to open.
    d->format_ = nullptr;
    if (error) *error = AvError(r);
    return nullptr;
  }
  r = avformat_find_stream_info(d->format_, nullptr);
  if (r < 0) {
    if (error) *error = AvError(r);
    // Returning nullptr destroys d, and its destructor closes the input that did open.
    return nullptr;
  }
  return d;
}

bool Demuxer::Read(AVPacket* packet) {
  return av_read_frame(format_, packet) >= 0;
}

bool Demuxer::Seek(int stream, double seconds) {
  AVStream* st = format_->streams[stream];
  // A missing start time counts as 0.
  int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  // Seconds go to microseconds, then to the stream's time base. For example, 2.5 s with time base
  // 1/44100 and start 0 gives ts 110250.
  int64_t ts = start + av_rescale_q(static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)),
                                    AV_TIME_BASE_Q, st->time_base);
  // With AVSEEK_FLAG_BACKWARD, decoding restarts at or before ts, and AudioDecoder trims the
  // excess.
  if (av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) return true;
  // Some containers only seek by bytes; the start of the data is always there.
  return seconds <= 0 && avformat_seek_file(format_, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) >= 0;
}

double Demuxer::Duration() const {
  // An unknown or non-positive duration gives 0.
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
    return static_cast<double>(format_->duration) / AV_TIME_BASE;
  return 0;
}

// ---------------------------------------------------------------------------
// AudioDecoder

AudioDecoder::~AudioDecoder() {
  // Each free function takes the pointer's address and accepts null, so a decoder that failed
  // partway through Open can be destroyed.
  swr_free(&swr_);
  avcodec_free_context(&codec_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
}

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<AudioDecoder> a(new AudioDecoder);
  a->demuxer_ = Demuxer::Open(path, error);
  if (!a->demuxer_) return nullptr;
  AVFormatContext* format = a->demuxer_->Format();
  const AVCodec* codec = nullptr;
  // Returns the stream index or a negative error, and sets codec when a decoder exists.
  a->stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (a->stream_ < 0 || !codec) {
    if (error)
      *error = a->stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound" : "no sound in it";
    return nullptr;
  }
  AVStream* st = format->streams[a->stream_];
  a->codec_ = avcodec_alloc_context3(codec);
  a->packet_ = av_packet_alloc();
  a->frame_ = av_frame_alloc();
  if (!a->codec_ || !a->packet_ || !a->frame_) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  int r = avcodec_parameters_to_context(a->codec_, st->codecpar);
  if (r >= 0) {
    a->codec_->pkt_timebase = st->time_base;
    r = avcodec_open2(a->codec_, codec, nullptr);
  }
  if (r < 0) {
    if (error) *error = AvError(r);
    return nullptr;
  }
  a->rate_ = a->codec_->sample_rate;
  // Every layout other than mono is output as stereo; a 6-channel source is mixed down to 2 by the
  // resampler.
  a->channels_ = a->codec_->ch_layout.nb_channels == 1 ? 1 : 2;
  // Checks the source channel count, because channels_ is never 0.
  if (a->rate_ <= 0 || a->codec_->ch_layout.nb_channels <= 0) {
    if (error) *error = "its sound has no rate or no channels";
    return nullptr;
  }
  // The first samples must decode, or the file is no use.
  if (!a->Decode()) {
    if (error) *error = "its sound does not decode";
    return nullptr;
  }
  return a;
}

bool AudioDecoder::Convert(AVFrame* frame) {
  int inChannels = frame->ch_layout.nb_channels;
  // Empty frames succeed and add nothing.
  if (inChannels <= 0 || frame->nb_samples <= 0) return true;
  // The resampler is rebuilt whenever the frame's sample format or channel count differs from what
  // it was built for.
  if (!swr_ || swrFormat_ != frame->format || swrChannels_ != inChannels) {
    swr_free(&swr_);
    AVChannelLayout in{};
    // An unspecified channel order gets the default layout for that count.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, inChannels);
    else
      av_channel_layout_copy(&in, &frame->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    int r = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (r < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return false;
    }
    swrFormat_ = frame->format;
    swrChannels_ = inChannels;
  }
  // An upper bound; pending_ grows by that much, then shrinks to what swr_convert really produced.
  int room = swr_get_out_samples(swr_, frame->nb_samples);
  if (room <= 0) return true;
  size_t at = pending_.size();
  pending_.resize(at + static_cast<size_t>(room) * channels_);
  // The output is packed S16, so one plane pointer covers every channel.
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
  int got =
      swr_convert(swr_, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got < 0) {
    pending_.resize(at);
    return false;
  }
  pending_.resize(at + static_cast<size_t>(got) * channels_);

  // After a seek: drop what lies before the asked time.
  int64_t pts = frame->best_effort_timestamp;
  // After a seek the first timestamp fixes the position. For example, pts 90000 with time base
  // 1/90000, start 0 and rate 44100 gives cursor_ 44100.
  if (cursor_ < 0 && pts != AV_NOPTS_VALUE) {
    AVStream* st = demuxer_->Format()->streams[stream_];
    int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    cursor_ = av_rescale_q(pts - start, st->time_base, AVRational{1, rate_});
  }
  if (skipUntil_ >= 0 && cursor_ >= 0) {
    // Only this block's frames before the target are dropped. For example, skipUntil_ 44100,
    // cursor_ 43000 and got 1152 give drop 1100 and keep 52 frames. Because 44152 ≥ 44100,
    // skipping ends.
    int64_t drop = std::clamp<int64_t>(skipUntil_ - cursor_, 0, got);
    pending_.erase(pending_.begin() + static_cast<long>(at),
                   pending_.begin() + static_cast<long>(at + static_cast<size_t>(drop) * channels_));
    if (cursor_ + got >= skipUntil_) skipUntil_ = -1;
  } else {
    skipUntil_ = -1;  // no timestamps: start where the seek landed
  }
  // Advances by every converted frame, dropped ones included.
  if (cursor_ >= 0) cursor_ += got;
  return true;
}

// Takes frames from the decoder until unread samples exist. On EAGAIN it feeds the next packet of
// the stream. When packets run out it sends null to drain, and it stops for good on EOF or an
// error.
bool AudioDecoder::Decode() {
  while (!ended_) {
    int r = avcodec_receive_frame(codec_, frame_);
    if (r == 0) {
      bool ok = Convert(frame_);
      av_frame_unref(frame_);
      if (!ok) {
        std::fprintf(stderr, "Music: a block of sound could not be converted\n");
        // A block that fails to convert is skipped, and decoding goes on.
        continue;
      }
      // A block whose frames were all trimmed adds nothing, so the loop keeps going.
      if (pending_.size() > pendingAt_) return true;
      continue;
    }
    if (r == AVERROR_EOF) {
      ended_ = true;
      break;
    }
    if (r != AVERROR(EAGAIN)) {
      std::fprintf(stderr, "Music: decoding stopped: %s\n", AvError(r).c_str());
      ended_ = true;
      break;
    }
    // EAGAIN after draining means nothing more will come.
    if (inputDone_) {
      ended_ = true;
      break;
    }
    if (!demuxer_->Read(packet_)) {
      inputDone_ = true;
      avcodec_send_packet(codec_, nullptr);  // drain the decoder
      continue;
    }
    if (packet_->stream_index == stream_) {
      r = avcodec_send_packet(codec_, packet_);
      // Only the first damaged packet is logged; later ones are counted silently.
      if (r < 0 && r != AVERROR(EAGAIN) && badPackets_++ == 0)
        std::fprintf(stderr, "Music: a damaged block was skipped: %s\n", AvError(r).c_str());
    }
    av_packet_unref(packet_);
  }
  return pending_.size() > pendingAt_;
}

// Returns frames written; it writes fewer than asked only when the stream has ended. out must hold
// frames * channels_ samples.
size_t AudioDecoder::Read(int16_t* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    size_t available = (pending_.size() - pendingAt_) / channels_;
    if (available == 0) {
      // Clearing consumed samples keeps pending_ from growing across reads.
      pending_.clear();
      pendingAt_ = 0;
      if (!Decode()) break;
      continue;
    }
    size_t n = std::min(available, frames - done);
    std::memcpy(out + done * channels_, pending_.data() + pendingAt_, n * channels_ * sizeof(int16_t));
    pendingAt_ += n * channels_;
    done += n;
  }
  return done;
}

bool AudioDecoder::Seek(double seconds) {
  seconds = std::max(0.0, seconds);
  bool ok = demuxer_->Seek(stream_, seconds);
  // Flushing drops decoder state from before the seek, so old packets do not mix into new output.
  avcodec_flush_buffers(codec_);
  // Re-initialising the resampler lets it start fresh at the new position.
  if (swr_) swr_init(swr_);
  pending_.clear();
  pendingAt_ = 0;
  inputDone_ = ended_ = false;
  cursor_ = -1;
  // The target in output frames; for example, 1.5 s at 48000 Hz gives 72000.
  skipUntil_ = static_cast<int64_t>(std::llround(seconds * rate_));
  return ok;
}

void AudioDecoder::SkipFromStart(double seconds) {
  // What Open decoded is still waiting in pending_ and starts at frame 0.
  if (cursor_ < 0) cursor_ = static_cast<int64_t>((pending_.size() - pendingAt_) / channels_);
  int64_t target = static_cast<int64_t>(std::llround(std::max(0.0, seconds) * rate_));
  int64_t waiting = static_cast<int64_t>((pending_.size() - pendingAt_) / channels_);
  // Drops at most what is waiting, and Convert trims the rest through skipUntil_. For example,
  // with 2048 frames waiting and cursor_ 2048: target 1000 drops 1000 and clears skipUntil_, while
  // target 5000 drops all 2048 and leaves skipUntil_ at 5000.
  int64_t drop = std::min(target, waiting);
  pendingAt_ += static_cast<size_t>(drop) * channels_;
  skipUntil_ = target > cursor_ ? target : -1;
}

}  // namespace media
