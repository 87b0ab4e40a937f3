#include "video_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct OutStream {
  // Belongs to out_context and is freed with it, unlike the encoder and the packet, which are
  // freed one by one.
  AVStream* stream;
  AVCodecContext* encoder;
  AVPacket* packet;
};

VideoKind out_kind;
int32_t out_width;
int32_t out_height;
AVFormatContext* out_context;
// Tells video_out_discard whether out_context->pb is still open and has to be closed.
bool out_file_open;
OutStream picture_out;
OutStream sound_out;

AVFrame* picture_frame;            // in the picture encoder's format
SwsContext* picture_converter;     // bgr0 to yuv420p (mp4 only)
// Also the next picture's timestamp, as the encoder's time base is one picture step.
int64_t pictures_sent;

AVFrame* sound_frame;              // one encoder frame of sound
SwrContext* sound_converter;       // 16-bit interleaved to the encoder's format
AVAudioFifo* sound_queue;          // converted sound not yet in a frame
// Two allocations: the pointer array, and one block of samples that starts at its first pointer.
// The block has to be freed before the array.
uint8_t** converted_sound;         // the converter's output, one pointer per plane
int32_t converted_capacity;        // frames converted_sound holds
int32_t sound_frame_size;          // frames per encoder frame
int64_t sound_frames_sent;

constexpr int64_t aac_bit_rate = 192000;
constexpr int32_t ffv1_slices = 12;            // lets the encoder use several cores
constexpr int32_t keyframe_steps = 50;         // a key picture every 3 s, for seeking

// Always returns false, so that a caller can set the message and leave in one statement.
bool fail(std::string& error, const char* what, int code) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, reason, sizeof reason);
  error = std::string(what) + ": " + reason;
  return false;
}

bool fail(std::string& error, const char* what) {
  error = what;
  return false;
}

// Hands every packet the encoder has ready, in the stream's time base, to
// the muxer, or into `kept` (in order) when it is given.
bool drain(OutStream* out, std::string& error, std::vector<AVPacket*>* kept = nullptr) {
  for (;;) {
    int result = avcodec_receive_packet(out->encoder, out->packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return fail(error, "encoding failed", result);
    av_packet_rescale_ts(out->packet, out->encoder->time_base, out->stream->time_base);
    out->packet->stream_index = out->stream->index;
    if (kept != nullptr) {
      AVPacket* packet = av_packet_alloc();
      if (packet == nullptr) return fail(error, "out of memory");
      av_packet_move_ref(packet, out->packet);
      kept->push_back(packet);
      continue;
    }
    result = av_interleaved_write_frame(out_context, out->packet);
    if (result < 0) return fail(error, "writing failed", result);
  }
}

bool send(OutStream* out, const AVFrame* frame, std::string& error, std::vector<AVPacket*>* kept = nullptr) {
  const int result = avcodec_send_frame(out->encoder, frame);
  if (result < 0) return fail(error, "encoding failed", result);
  return drain(out, error, kept);
}

// On a failure, whatever was allocated stays in out, where video_out_discard finds it.
bool add_stream(OutStream* out, const AVCodec* codec, std::string& error) {
  out->stream = avformat_new_stream(out_context, nullptr);
  out->encoder = avcodec_alloc_context3(codec);
  out->packet = av_packet_alloc();
  if (out->stream == nullptr || out->encoder == nullptr || out->packet == nullptr) {
    return fail(error, "out of memory");
  }
  // nb_streams already counts the new stream, so the first gets id 0 and the second id 1.
  out->stream->id = static_cast<int>(out_context->nb_streams) - 1;
  // Such containers keep the codec's headers once in the file header instead of in the packets.
  // The encoder reads this flag when it opens, so it must be set before open_encoder.
  if ((out_context->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    out->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  return true;
}

bool open_encoder(OutStream* out, const AVCodec* codec, const char* name, std::string& error) {
  int result = avcodec_open2(out->encoder, codec, nullptr);
  if (result < 0) return fail(error, (std::string("cannot start the ") + name + " encoder").c_str(), result);
  // Copied only after the encoder has opened, because opening fills in fields that the container
  // header needs, such as the codec's extra data.
  result = avcodec_parameters_from_context(out->stream->codecpar, out->encoder);
  if (result < 0) return fail(error, "cannot describe the streams", result);
  return true;
}

bool open_pictures(std::string& error) {
  const AVCodec* codec = out_kind == video_kind_mp4 ? avcodec_find_encoder_by_name("libx264")
                                                    : avcodec_find_encoder(AV_CODEC_ID_FFV1);
  const char* name = out_kind == video_kind_mp4 ? "H.264 (libx264)" : "FFV1";
  if (codec == nullptr) {
    return fail(error, (std::string("this FFmpeg has no ") + name + " encoder").c_str());
  }
  if (!add_stream(&picture_out, codec, error)) return false;
  AVCodecContext* c = picture_out.encoder;
  c->width = out_width;
  c->height = out_height;
  c->time_base = AVRational{video_step_numerator, video_step_denominator};
  c->framerate = AVRational{video_step_denominator, video_step_numerator};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->gop_size = keyframe_steps;
  c->thread_count = 0;  // as many as the machine has
  c->color_primaries = AVCOL_PRI_BT709;
  if (out_kind == video_kind_mp4) {
    // 4:2:0 with the colours tagged as web players assume them.
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    av_opt_set(c->priv_data, "preset", mp4_encoding.preset.c_str(), 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set_double(c->priv_data, "crf", mp4_encoding.crf, 0);
  } else {
    c->pix_fmt = AV_PIX_FMT_BGR0;
    c->color_range = AVCOL_RANGE_JPEG;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    c->level = 3;  // the version with slices, coded in parallel
    c->slices = ffv1_slices;
    av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
  }
  picture_out.stream->time_base = c->time_base;
  picture_out.stream->avg_frame_rate = c->framerate;
  picture_out.stream->sample_aspect_ratio = c->sample_aspect_ratio;
  if (!open_encoder(&picture_out, codec, name, error)) return false;

  picture_frame = av_frame_alloc();
  if (picture_frame == nullptr) return fail(error, "out of memory");
  picture_frame->format = c->pix_fmt;
  picture_frame->width = c->width;
  picture_frame->height = c->height;
  const int result = av_frame_get_buffer(picture_frame, 0);
  if (result < 0) return fail(error, "cannot hold a picture", result);

  if (out_kind == video_kind_mp4) {
    picture_converter = sws_getContext(c->width, c->height, AV_PIX_FMT_BGR0, c->width, c->height,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                       nullptr, nullptr);
    if (picture_converter == nullptr) return fail(error, "cannot convert the pictures to yuv420p");
    // Full-range RGB in, BT.709 limited range out, as the stream is tagged.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(picture_converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
      return fail(error, "cannot convert the pictures to BT.709");
    }
  }
  return true;
}

bool open_sound(std::string& error) {
  const AVCodec* codec = avcodec_find_encoder(out_kind == video_kind_mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
  const char* name = out_kind == video_kind_mp4 ? "AAC" : "FLAC";
  if (codec == nullptr) return fail(error, (std::string("this FFmpeg has no ") + name + " encoder").c_str());
  if (!add_stream(&sound_out, codec, error)) return false;
  AVCodecContext* c = sound_out.encoder;
  c->sample_rate = video_sound_rate;
  c->time_base = AVRational{1, video_sound_rate};
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (av_channel_layout_copy(&c->ch_layout, &stereo) < 0) return fail(error, "out of memory");
  if (out_kind == video_kind_mp4) {
    // FFmpeg's AAC encoder takes planar floats, one plane per channel; the FLAC branch keeps
    // interleaved 16-bit values, so nothing is lost there.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = aac_bit_rate;
  } else {
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->bits_per_raw_sample = 16;
  }
  sound_out.stream->time_base = c->time_base;
  if (!open_encoder(&sound_out, codec, name, error)) return false;

  // A frame_size of 0 means that the encoder takes frames of any length, and 4096 is then used.
  sound_frame_size = c->frame_size > 0 ? c->frame_size : 4096;
  sound_frame = av_frame_alloc();
  if (sound_frame == nullptr) return fail(error, "out of memory");
  sound_frame->format = c->sample_fmt;
  sound_frame->sample_rate = c->sample_rate;
  sound_frame->nb_samples = sound_frame_size;
  if (av_channel_layout_copy(&sound_frame->ch_layout, &c->ch_layout) < 0) return fail(error, "out of memory");
  int result = av_frame_get_buffer(sound_frame, 0);
  if (result < 0) return fail(error, "cannot hold the sound", result);

  // Rate and channel layout are the same on both sides, so only the sample format changes and each
  // input frame gives one output frame.
  result = swr_alloc_set_opts2(&sound_converter, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                               AV_SAMPLE_FMT_S16, video_sound_rate, 0, nullptr);
  if (result < 0) return fail(error, "cannot convert the sound", result);
  result = swr_init(sound_converter);
  if (result < 0) return fail(error, "cannot convert the sound", result);
  // Only a starting size: the queue grows when a write needs more room.
  sound_queue = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 2 * sound_frame_size);
  if (sound_queue == nullptr) return fail(error, "out of memory");
  return true;
}

// Encodes one frame of sound of `frames` frames (fewer than the encoder's
// frame only for the last) from the front of the queue; its packets go to
// the muxer, or into `kept`.
bool send_sound_frame(int32_t frames, std::string& error, std::vector<AVPacket*>* kept = nullptr) {
  const int result = av_frame_make_writable(sound_frame);
  if (result < 0) return fail(error, "cannot hold the sound", result);
  sound_frame->nb_samples = frames;
  if (av_audio_fifo_read(sound_queue, reinterpret_cast<void**>(sound_frame->data), frames) != frames) {
    return fail(error, "cannot queue the sound");
  }
  sound_frame->pts = sound_frames_sent;
  sound_frames_sent += frames;
  return send(&sound_out, sound_frame, error, kept);
}

// Converts a portion of sound and encodes every whole frame of it, the
// packets into `kept`.
bool encode_sound(const int16_t* values, int32_t frames, std::vector<AVPacket*>* kept, std::string& error) {
  if (frames > converted_capacity) {
    if (converted_sound != nullptr) av_freep(&converted_sound[0]);
    av_freep(&converted_sound);
    converted_capacity = 0;
    const int result = av_samples_alloc_array_and_samples(&converted_sound, nullptr, 2, frames,
                                                          sound_out.encoder->sample_fmt, 0);
    if (result < 0) return fail(error, "cannot hold the sound", result);
    converted_capacity = frames;
  }
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(values)};
  const int converted = swr_convert(sound_converter, converted_sound, frames, in, frames);
  if (converted < 0) return fail(error, "cannot convert the sound", converted);
  if (av_audio_fifo_write(sound_queue, reinterpret_cast<void**>(converted_sound), converted) != converted) {
    return fail(error, "cannot queue the sound");
  }
  while (av_audio_fifo_size(sound_queue) >= sound_frame_size) {
    if (!send_sound_frame(sound_frame_size, error, kept)) return false;
  }
  return true;
}

// The sound's encoder on a thread of its own, beside the caller's drawing
// and picture encoding: a portion handed over is converted and encoded there
// while the caller draws and encodes the next picture, and its packets go to
// the muxer from the caller's thread just before that picture's, where a
// single thread would have written them. The file holds the same packets in
// the same order either way. Between video_out_open and the end (finish or
// discard) the thread alone touches the sound's converter, queue and
// encoder; once it has ended, the caller's thread does again.
struct SoundThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int16_t> values;     // the portion handed over
  int32_t frames = 0;
  bool pending = false;            // a portion waits for the thread or is being encoded
  bool stopping = false;           // the thread is to end
  std::vector<AVPacket*> packets;  // encoded, for the muxer
  std::string error;               // the thread's first failure
  bool failed = false;
};

SoundThread sound_thread;

void free_packets(std::vector<AVPacket*>* packets) {
  for (AVPacket*& packet : *packets) av_packet_free(&packet);
  packets->clear();
}

void sound_thread_run() {
  SoundThread& t = sound_thread;
  std::unique_lock<std::mutex> lock(t.mutex);
  for (;;) {
    t.changed.wait(lock, [&t] { return t.pending || t.stopping; });
    if (t.stopping) return;
    lock.unlock();
    std::vector<AVPacket*> made;
    std::string error;
    const bool encoded = t.failed || encode_sound(t.values.data(), t.frames, &made, error);
    lock.lock();
    t.packets.insert(t.packets.end(), made.begin(), made.end());
    if (!encoded && !t.failed) {
      t.failed = true;
      t.error = error;
    }
    t.pending = false;
    t.changed.notify_all();
  }
}

// Waits for the portion handed over last and hands its packets to the muxer.
bool collect_sound(std::string& error) {
  SoundThread& t = sound_thread;
  std::vector<AVPacket*> ready;
  {
    std::unique_lock<std::mutex> lock(t.mutex);
    t.changed.wait(lock, [&t] { return !t.pending; });
    ready.swap(t.packets);
    if (t.failed) {
      free_packets(&ready);
      error = t.error;
      return false;
    }
  }
  for (size_t i = 0; i < ready.size(); ++i) {
    const int result = av_interleaved_write_frame(out_context, ready[i]);
    if (result < 0) {
      free_packets(&ready);
      return fail(error, "writing failed", result);
    }
  }
  free_packets(&ready);
  return true;
}

// Ends the sound's thread, whatever it was doing; true when it ran.
bool stop_sound_thread() {
  SoundThread& t = sound_thread;
  if (!t.thread.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    t.stopping = true;
  }
  t.changed.notify_all();
  t.thread.join();
  free_packets(&t.packets);
  t.pending = false;
  t.stopping = false;
  t.failed = false;
  t.error.clear();
  return true;
}

}  // namespace

const char* video_kind_codecs(VideoKind kind) {
  return kind == video_kind_mp4 ? "H.264 and AAC" : "FFV1 and FLAC";
}

bool video_out_open(const char* path, VideoKind kind, int32_t width, int32_t height, std::string& error) {
  out_kind = kind;
  out_width = width;
  out_height = height;
  pictures_sent = 0;
  sound_frames_sent = 0;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' notes would clutter the tool's own lines

  int result = avformat_alloc_output_context2(&out_context, nullptr, kind == video_kind_mp4 ? "mp4" : "matroska",
                                              path);
  if (result < 0 || out_context == nullptr) return fail(error, "cannot start the container", result);
  if (!open_pictures(error) || !open_sound(error)) return false;

  result = avio_open(&out_context->pb, path, AVIO_FLAG_WRITE);
  if (result < 0) return fail(error, "cannot open it", result);
  out_file_open = true;
  AVDictionary* options = nullptr;
  if (kind == video_kind_mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  result = avformat_write_header(out_context, &options);
  av_dict_free(&options);
  if (result < 0) return fail(error, "cannot write the header", result);
  sound_thread.thread = std::thread(sound_thread_run);
  return true;
}

bool video_out_write_picture(const uint32_t* pixels, int32_t pitch, std::string& error) {
  const int result = av_frame_make_writable(picture_frame);
  if (result < 0) return fail(error, "cannot hold a picture", result);
  if (out_kind == video_kind_mp4) {
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(pixels)};
    const int strides[1] = {pitch * 4};
    sws_scale(picture_converter, planes, strides, 0, out_height, picture_frame->data, picture_frame->linesize);
  } else {
    for (int32_t y = 0; y < out_height; ++y) {
      std::memcpy(picture_frame->data[0] + static_cast<ptrdiff_t>(y) * picture_frame->linesize[0],
                  pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(out_width) * 4);
    }
  }
  picture_frame->pts = pictures_sent;
  pictures_sent += 1;
  const int sent = avcodec_send_frame(picture_out.encoder, picture_frame);
  if (sent < 0) return fail(error, "encoding failed", sent);
  // The sound handed over before this picture is written before it.
  return collect_sound(error) && drain(&picture_out, error);
}

bool video_out_write_sound(const int16_t* values, int32_t frames, std::string& error) {
  if (!collect_sound(error)) return false;
  SoundThread& t = sound_thread;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    t.values.assign(values, values + 2 * static_cast<ptrdiff_t>(frames > 0 ? frames : 0));
    t.frames = frames > 0 ? frames : 0;
    t.pending = true;
  }
  t.changed.notify_all();
  return true;
}

bool video_out_finish(std::string& error) {
  if (!collect_sound(error)) return false;
  stop_sound_thread();  // the rest runs here, as it would have
  const int left = av_audio_fifo_size(sound_queue);
  if (left > 0 && !send_sound_frame(left, error)) return false;
  if (!send(&picture_out, nullptr, error) || !send(&sound_out, nullptr, error)) return false;
  int result = av_write_trailer(out_context);
  if (result < 0) return fail(error, "cannot write the trailer", result);
  // A write the muxer did not see fail (the disk filling up, say) is kept here.
  if (out_context->pb->error < 0) return fail(error, "writing failed", out_context->pb->error);
  result = avio_closep(&out_context->pb);
  out_file_open = false;
  if (result < 0) return fail(error, "cannot close it", result);
  video_out_discard();
  return true;
}

void video_out_discard() {
  stop_sound_thread();
  if (out_context != nullptr && out_file_open) avio_closep(&out_context->pb);
  out_file_open = false;
  for (OutStream* out : {&picture_out, &sound_out}) {
    avcodec_free_context(&out->encoder);
    av_packet_free(&out->packet);
    out->stream = nullptr;
  }
  av_frame_free(&picture_frame);
  sws_freeContext(picture_converter);
  picture_converter = nullptr;
  av_frame_free(&sound_frame);
  swr_free(&sound_converter);
  if (sound_queue != nullptr) av_audio_fifo_free(sound_queue);
  sound_queue = nullptr;
  if (converted_sound != nullptr) av_freep(&converted_sound[0]);
  av_freep(&converted_sound);
  converted_capacity = 0;
  avformat_free_context(out_context);
  out_context = nullptr;
}
