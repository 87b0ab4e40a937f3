// mornbrake-tool capture, run as a user would, its files decoded again with
// FFmpeg's libraries: the lossless .mkv against the frames that `frames` and
// `scene` write and the sound that `audio` writes, the .mp4's streams as a
// player sees them, and what is left on disk after bad arguments, failures
// and interruptions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"
#include "tools/tool_test_support.h"

// Runs the capture command on a scratch folder and checks the result by decoding it again.
// decode_video reads the file packet by packet, and receive hands each picture to a callback by
// index while it gathers sound and stream facts in DecodedVideo. The references come from
// elsewhere: pictures from the frames and scene commands, sound from the audio command or from the
// synthesizer linked into the test. write_expected_frames has to run before pictures are read
// through expected_frame. Most numbers rest on one step: a picture lasts 60 ms and spans 2646
// sound frames. The later tests start the tool through a shell, posix_spawn or a pseudo-terminal,
// to limit, interrupt or watch it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int64_t step_sound_frames = 2646;  // 60 ms at 44100 Hz
// At 60 ms a frame the title lasts 7.2 s. Capture frames 0 to 119 are title pictures and frame 120
// is the first sphere picture, which is the split that write_expected_frames and expected_frame
// both rely on.
constexpr int title_frames = 120;

// ---------------------------------------------------------------------------
// Decoding a video file with FFmpeg's libraries.

struct DecodedVideo {
  // Codec, size, rate and format fields are copied from the container's stream parameters before
  // any packet is decoded. The picture and sound counts grow only as frames really come out of the
  // decoders, so comparing the two kinds catches a file whose header promises more than it holds.
  AVCodecID picture_codec = AV_CODEC_ID_NONE;
  AVCodecID sound_codec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  int pixel_format = AV_PIX_FMT_NONE;
  AVRational frame_rate{0, 1};
  int64_t pictures = 0;
  std::vector<int64_t> picture_ms;  // each picture's time in milliseconds
  int sound_rate = 0;
  int sound_channels = 0;
  int sound_format = AV_SAMPLE_FMT_NONE;
  // Counted per channel and for every sample format, so it is filled even when the sound vector
  // stays empty. One second of stereo at 44100 Hz adds 44100 here and 88200 values to the vector.
  int64_t sound_frames = 0;
  std::vector<int16_t> sound;  // interleaved, when the decoder gives 16-bit values
};

// Called with each picture as packed RGB, width x height x 3 bytes.
using PictureCheck = std::function<void(int64_t index, const std::vector<uint8_t>& rgb)>;

// Everything one decoding holds, freed however it ends.
struct Decoding {
  AVFormatContext* format = nullptr;
  // Slot 0 decodes the picture stream and slot 1 the sound stream. decode_video keeps its stream
  // indices in the same order, so one loop variable selects both.
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* converter = nullptr;
  // The FFmpeg free functions used here accept null, so decode_video may return at any step with
  // only some members filled. The decoders go before the input that their parameters were copied
  // from.
  ~Decoding() {
    for (AVCodecContext*& decoder : decoders) avcodec_free_context(&decoder);
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(converter);
    avformat_close_input(&format);
  }
};

// The frame's picture as packed RGB: bgr0 as it is, anything else through
// swscale with the colours the frame is tagged with.
void picture_as_rgb(Decoding& d, const AVFrame* frame, std::vector<uint8_t>& rgb) {
  // The result is packed without row padding, so its size is exactly width x height x 3 and it can
  // be compared with a reference vector as a whole. The caller's vector is reused from picture to
  // picture.
  rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
  if (frame->format == AV_PIX_FMT_BGR0) {
    for (int y = 0; y < frame->height; ++y) {
      // linesize is the distance between rows in memory and may be more than 4 x width because of
      // padding, so each row start is computed from it and not from the picture's width.
      const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
      uint8_t* out = rgb.data() + static_cast<size_t>(y) * frame->width * 3;
      for (int x = 0; x < frame->width; ++x) {
        // BGR0 stores blue, green, red and an unused byte. Byte 2 therefore goes out first and
        // byte 0 last, which gives red, green, blue with no rounding and keeps the lossless
        // comparison exact.
        out[3 * x] = row[4 * x + 2];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x];
      }
    }
    return;
  }
  // The converter is built from the first picture and kept in the Decoding for the rest of the
  // file. That relies on every later picture having the same size, pixel format and colour tags.
  if (d.converter == nullptr) {
    d.converter = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGB24,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // The matrix follows the frame's own tag, as a player's would. A file without the BT.709 tag
    // is converted with swscale's default matrix, and the colours then shift enough for the tint
    // check in Mp4ColoursAreTheScreens to notice.
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int* coefficients = sws_getCoefficients(space);
    // The source counts as full range only when the frame is tagged so, and as limited range
    // otherwise. The output is always full range. Brightness 0 and contrast and saturation of 1 <<
    // 16, which is 1.0 in 16.16 fixed point, leave the picture otherwise unchanged.
    sws_setColorspaceDetails(d.converter, coefficients, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {frame->width * 3};
  sws_scale(d.converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
}

// Adds one decoded frame of sound. Interleaved 16-bit data sits in one plane and is copied in one
// go; planar data has a plane per channel and is woven together value by value. Other formats,
// such as the floating-point output of the AAC decoder, only add to the frame count.
void take_sound(DecodedVideo& video, const AVFrame* frame) {
  video.sound_frames += frame->nb_samples;
  const int channels = frame->ch_layout.nb_channels;
  if (frame->format == AV_SAMPLE_FMT_S16) {
    const int16_t* values = reinterpret_cast<const int16_t*>(frame->data[0]);
    video.sound.insert(video.sound.end(), values, values + static_cast<ptrdiff_t>(frame->nb_samples) * channels);
  } else if (frame->format == AV_SAMPLE_FMT_S16P) {
    for (int i = 0; i < frame->nb_samples; ++i) {
      for (int c = 0; c < channels; ++c) video.sound.push_back(reinterpret_cast<const int16_t*>(frame->data[c])[i]);
    }
  }
}

// Takes every frame the decoder of stream s has ready.
bool receive(Decoding& d, int s, const AVStream* stream, DecodedVideo& video, const PictureCheck& check,
             std::vector<uint8_t>& rgb, std::string& error) {
  for (;;) {
    const int result = avcodec_receive_frame(d.decoders[s], d.frame);
    // Both results are normal ends. EAGAIN means the decoder wants another packet, EOF that it has
    // been flushed and is empty. Since the loop runs until one of them appears, the decoder has
    // room for the next packet that decode_video sends.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) {
      error = "decoding failed";
      return false;
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      const int64_t pts = d.frame->best_effort_timestamp;
      // Stream time bases differ between containers, so times are rescaled to milliseconds before
      // they are kept. Picture k of a capture should land on 60 x k.
      video.picture_ms.push_back(av_rescale_q(pts, stream->time_base, AVRational{1, 1000}));
      if (check) {
        picture_as_rgb(d, d.frame, rgb);
        // The count is raised only after the call, so the callback sees indices from 0 in the
        // order the decoder releases pictures. An empty callback skips the RGB conversion too,
        // which is what the tests that look only at sound want.
        check(video.pictures, rgb);
      }
      video.pictures += 1;
    } else {
      take_sound(video, d.frame);
    }
    av_frame_unref(d.frame);
  }
}

// Decodes the first picture stream and the first sound stream of the file.
bool decode_video(const fs::path& path, DecodedVideo& video, const PictureCheck& check, std::string& error) {
  Decoding d;
  if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(d.format, nullptr) < 0) {
    error = "cannot open " + path.string();
    return false;
  }
  // FFmpeg chooses the stream of each kind and gives a negative value when there is none. A file
  // that lacks either kind is an error here, so a test that gets past decode_video knows that both
  // streams exist.
  int indices[2] = {av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                    av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
  if (indices[0] < 0 || indices[1] < 0) {
    error = "a picture or a sound stream is missing";
    return false;
  }
  for (int s = 0; s < 2; ++s) {
    const AVCodecParameters* parameters = d.format->streams[indices[s]]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    d.decoders[s] = avcodec_alloc_context3(codec);
    // The order of the conditions matters: the codec and its context are checked before the
    // parameters are copied in, and the decoder is opened last because it needs those parameters.
    if (codec == nullptr || d.decoders[s] == nullptr ||
        avcodec_parameters_to_context(d.decoders[s], parameters) < 0 || avcodec_open2(d.decoders[s], codec, nullptr) < 0) {
      error = "cannot start a decoder";
      return false;
    }
  }
  const AVStream* picture_stream = d.format->streams[indices[0]];
  const AVStream* sound_stream = d.format->streams[indices[1]];
  video.picture_codec = picture_stream->codecpar->codec_id;
  video.sound_codec = sound_stream->codecpar->codec_id;
  video.width = picture_stream->codecpar->width;
  video.height = picture_stream->codecpar->height;
  video.pixel_format = picture_stream->codecpar->format;
  video.frame_rate = picture_stream->avg_frame_rate;
  video.sound_rate = sound_stream->codecpar->sample_rate;
  video.sound_channels = sound_stream->codecpar->ch_layout.nb_channels;
  video.sound_format = sound_stream->codecpar->format;

  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  std::vector<uint8_t> rgb;
  while (av_read_frame(d.format, d.packet) >= 0) {
    for (int s = 0; s < 2; ++s) {
      // A packet belongs to one stream, so at most one pass of this loop decodes it. Packets of
      // other streams are dropped. The packet is unreferenced on every way out, because
      // av_read_frame hands over a new reference each time.
      if (d.packet->stream_index != indices[s]) continue;
      if (avcodec_send_packet(d.decoders[s], d.packet) < 0) {
        error = "a packet does not decode";
        av_packet_unref(d.packet);
        return false;
      }
      if (!receive(d, s, d.format->streams[indices[s]], video, check, rgb, error)) {
        av_packet_unref(d.packet);
        return false;
      }
    }
    av_packet_unref(d.packet);
  }
  for (int s = 0; s < 2; ++s) {
    // A null packet tells the decoder that no more input will come, and it then releases the
    // frames it still holds back for reordering or threading. Without this step the last pictures
    // could be missing from the count and from the checks.
    avcodec_send_packet(d.decoders[s], nullptr);
    if (!receive(d, s, d.format->streams[indices[s]], video, check, rgb, error)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// What the capture should hold.

// A PNG the tool wrote (640 x 480, indexed) as packed RGB through its palette.
std::vector<uint8_t> png_as_rgb(const fs::path& path) {
  // Indexed pixels are looked up one by one, so a 640 x 480 PNG gives 921600 bytes. A file that
  // cannot be read, or has another size or depth, gives an empty vector, which no decoded picture
  // equals.
  DecodedPng png;
  if (!read_png(path, png) || png.width != screen_width || png.height != screen_height || png.bit_depth != 8) {
    return {};
  }
  std::vector<uint8_t> rgb(png.pixels.size() * 3);
  for (size_t i = 0; i < png.pixels.size(); ++i) {
    const png_color c = png.palette.at(png.pixels[i]);
    rgb[3 * i] = c.red;
    rgb[3 * i + 1] = c.green;
    rgb[3 * i + 2] = c.blue;
  }
  return rgb;
}

// Each pixel of a 640 x 480 picture as a scale x scale square.
std::vector<uint8_t> enlarged(const std::vector<uint8_t>& rgb, int scale) {
  const int width = screen_width * scale;
  std::vector<uint8_t> out(static_cast<size_t>(width) * screen_height * scale * 3);
  for (int y = 0; y < screen_height * scale; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division maps every output pixel back to its source. At scale 2, output pixels (6,
      // 4), (7, 4), (6, 5) and (7, 5) all copy source pixel (3, 2).
      std::memcpy(&out[(static_cast<size_t>(y) * width + x) * 3],
                  &rgb[(static_cast<size_t>(y / scale) * screen_width + x / scale) * 3], 3);
    }
  }
  return out;
}

struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

// A file that does not open gives an empty Sound with rate 0. Samples are interleaved, so the
// vector holds frames x channels values: 316 blocks of 1400 stereo frames become 884800.
Sound read_sound(const fs::path& path) {
  Sound sound;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return sound;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()));
  sf_close(file);
  return sound;
}

// The player's sound, rendered here with the synthesizer itself: blocks of
// 5600 bytes, the song started again where it has played out.
std::vector<int16_t> looped_song(int64_t frames) {
  static Synth reference_synth{};
  synth_setup_without_raw_dump(&reference_synth);
  synth_trace_set_sink(&reference_synth, nullptr, nullptr);
  std::vector<int16_t> values;
  int16_t block[2800];
  while (static_cast<int64_t>(values.size()) < 2 * frames) {
    // The check comes before each block. A block is 2800 values, so a countdown below that means
    // the current row runs out inside the block about to be rendered. If the song has ended as
    // well, it has to be restarted now, or that block would already run past the end of the pass.
    if (reference_synth.sequencer.row_countdown < 2800 && sequencer_song_ended(&reference_synth.sequencer)) sequencer_restart_song(&reference_synth.sequencer);
    render_audio_block(&reference_synth, block, 5600);
    values.insert(values.end(), block, block + 2800);
  }
  // Only whole blocks can be rendered, so the loop usually overshoots and the surplus is cut. For
  // 167 pictures 441882 frames are wanted; 316 blocks give 442400, and the last 518 are dropped.
  values.resize(static_cast<size_t>(2 * frames));
  return values;
}

// The index of the first value where a and b differ, or -1 when they agree.
int64_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

// Directory order is unspecified, so the names are sorted before tests compare them with a fixed
// list. Names beginning with a dot are included, which is how a leftover hidden file would make
// those comparisons fail.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CaptureTool : public ToolTest {
 protected:
  CaptureTool() : ToolTest("mb-capture-") {}

  // The title frames and sphere frames the other commands write, for frames
  // 0 .. count - 1 of the capture.
  void write_expected_frames(int count) {
    // The assertions return from this helper only, not from the test that called it. Callers
    // therefore look at HasFatalFailure() right afterwards, before they compare anything with
    // pictures that may not exist.
    ASSERT_EQ(run("frames --out " + quoted(scratch / "title")).status, 0);
    if (count > title_frames) {
      const ToolRun sphere = run("scene --out " + quoted(scratch / "sphere") + " --frames " +
                                 std::to_string(count - title_frames) + " --x-offset 160");
      ASSERT_EQ(sphere.status, 0) << sphere.err;
    }
  }

  // Maps a capture frame to the file that holds its exact picture. Title files are numbered from
  // 600, so frame 0 is title-0600.png and frame 119 is title-0719.png. Sphere files start again at
  // 0: frame 120 is scene-0000.png and frame 166 is scene-0046.png.
  fs::path expected_frame(int64_t k) const {
    char name[32];
    if (k < title_frames) {
      std::snprintf(name, sizeof name, "title-%04d.png", static_cast<int>(600 + k));
      return scratch / "title" / name;
    }
    std::snprintf(name, sizeof name, "scene-%04d.png", static_cast<int>(k - title_frames));
    return scratch / "sphere" / name;
  }
};

// ---------------------------------------------------------------------------

TEST_F(CaptureTool, MkvHoldsEveryFrameOfTheCutExactly) {
  const fs::path video = scratch / "cut.mkv";
  const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 10");
  ASSERT_EQ(capture.status, 0) << capture.err;
  // 10 s x 50/3 = 166.67 frames, rounded up.
  const int frames = 167;
  write_expected_frames(frames);
  if (HasFatalFailure()) return;

  std::vector<int64_t> differing;
  DecodedVideo decoded;
  std::string error;
  // Mismatches are collected by index and reported once after decoding, so one bad picture does
  // not hide the rest. A picture past the expected 167 counts as differing before its reference is
  // looked up, because no such file was written.
  ASSERT_TRUE(decode_video(video, decoded,
                           [&](int64_t k, const std::vector<uint8_t>& rgb) {
                             if (k >= frames || rgb != png_as_rgb(expected_frame(k))) differing.push_back(k);
                           },
                           error))
      << error;
  EXPECT_EQ(decoded.picture_codec, AV_CODEC_ID_FFV1);
  EXPECT_EQ(decoded.pixel_format, AV_PIX_FMT_BGR0);
  EXPECT_EQ(decoded.width, 640);
  EXPECT_EQ(decoded.height, 480);
  EXPECT_EQ(decoded.pictures, frames);
  EXPECT_EQ(av_cmp_q(decoded.frame_rate, AVRational{50, 3}), 0)
      << decoded.frame_rate.num << "/" << decoded.frame_rate.den;
  // The streamed message is evaluated only when the expectation fails. The list then holds at
  // least one index, so front() is never called on an empty vector.
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first is frame " << differing.front();
  std::vector<int64_t> every_60_ms(frames);
  // Checking every time, and not only the average rate, catches a picture that is shown late,
  // twice or out of order. The last of the 167 starts at 9960 ms and ends at 10020 ms.
  for (int k = 0; k < frames; ++k) every_60_ms[k] = 60 * k;
  EXPECT_EQ(decoded.picture_ms, every_60_ms);

  EXPECT_EQ(decoded.sound_codec, AV_CODEC_ID_FLAC);
  EXPECT_EQ(decoded.sound_rate, 44100);
  EXPECT_EQ(decoded.sound_channels, 2);
  EXPECT_EQ(decoded.sound_frames, frames * step_sound_frames);  // 10.02 s: the frames' span
  EXPECT_EQ(capture.out, "");
  EXPECT_NE(capture.err.find("wrote " + video.string() + ": 167 frames (10.02 s) of 640 x 480, FFV1 and FLAC"),
            std::string::npos)
      << capture.err;
}

struct ScaleCase {
  int scale;
  const char* seconds;
  int frames;
};

// GoogleTest finds this overload by the type's namespace and uses it to print the parameter.
// Without it a failure would show the struct's raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << "scale " << c.scale; }

class CaptureScale : public CaptureTool, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CaptureScale, RepeatsEveryPixel) {
  const ScaleCase& c = GetParam();
  const fs::path video = scratch / "big.mkv";
  const ToolRun capture =
      run("capture --out " + quoted(video) + " --seconds " + c.seconds + " --scale " + std::to_string(c.scale));
  ASSERT_EQ(capture.status, 0) << capture.err;
  write_expected_frames(c.frames);
  if (HasFatalFailure()) return;

  std::vector<int64_t> differing;
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(video, decoded,
                           [&](int64_t k, const std::vector<uint8_t>& rgb) {
                             if (rgb != enlarged(png_as_rgb(expected_frame(k)), c.scale)) differing.push_back(k);
                           },
                           error))
      << error;
  EXPECT_EQ(decoded.width, 640 * c.scale);
  EXPECT_EQ(decoded.height, 480 * c.scale);
  EXPECT_EQ(decoded.pictures, c.frames);
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first is frame " << differing.front();
  EXPECT_EQ(decoded.sound_frames, c.frames * step_sound_frames);
}

// At 50/3 frames a second, 1 s is 16.67 frames and becomes 17, and 0.5 s is 8.33 and becomes 9.
// Both stay under the 120 title frames, so write_expected_frames has no sphere pictures to render
// for them.
INSTANTIATE_TEST_SUITE_P(Sizes, CaptureScale,
                         ::testing::Values(ScaleCase{2, "1", 17}, ScaleCase{4, "0.5", 9}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           return "Scale" + std::to_string(info.param.scale);
                         });

TEST_F(CaptureTool, OnceHasTheAudioCommandsSamples) {
  const fs::path video = scratch / "once.mkv";
  const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 10 --once");
  ASSERT_EQ(capture.status, 0) << capture.err;
  // 167 frames of 2646 sound frames: 441882, within 316 blocks of 1400.
  const ToolRun audio = run_in_scratch("audio --out reference.wav --blocks 316");
  ASSERT_EQ(audio.status, 0) << audio.err;
  Sound reference = read_sound(scratch / "reference.wav");
  ASSERT_EQ(reference.samples.size(), 316u * 2800u);
  // Cut to the capture's length, 2 x 167 x 2646 = 883764 values. The audio command writes whole
  // blocks only, and 315 of them (441000 frames) would fall short of the 441882 needed.
  reference.samples.resize(2 * 167 * step_sound_frames);

  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(video, decoded, nullptr, error)) << error;
  // This has to hold before the samples are compared, because take_sound keeps values only for
  // 16-bit formats. Any other format would leave the vector empty and make the failures below
  // misleading.
  ASSERT_EQ(decoded.sound_format, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(decoded.sound.size(), reference.samples.size());
  EXPECT_EQ(first_difference(decoded.sound, reference.samples), -1);
}

TEST_F(CaptureTool, WithoutOnceTheSongLoopsAsInThePlayer) {
  const fs::path video = scratch / "looped.mkv";
  const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 10");
  ASSERT_EQ(capture.status, 0) << capture.err;
  const std::vector<int16_t> looped = looped_song(167 * step_sound_frames);
  const ToolRun audio = run_in_scratch("audio --out once.wav --blocks 316");
  ASSERT_EQ(audio.status, 0) << audio.err;
  std::vector<int16_t> once = read_sound(scratch / "once.wav").samples;
  once.resize(looped.size());
  // The song's one pass is 48 rows of 7000 frames; the loop starts it again there.
  EXPECT_EQ(first_difference(looped, once) / 2, 48 * 7000);

  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(video, decoded, nullptr, error)) << error;
  EXPECT_EQ(first_difference(decoded.sound, looped), -1);
}

struct LengthCase {
  const char* name;
  const char* song_text;  // built into a song container; null: the built-in song
  // Worked through for the built-in song: 48 x 7000 + 88200 = 424200 sound frames, divided by 2646
  // is 160.3, so 161 pictures follow the 120 of the title, 281 in all. They span 743526 sound
  // frames, which need 532 blocks of 1400.
  int frames;             // 120 + (rows x 7000 + 88200) / 2646, rounded up
  int blocks;             // blocks of 1400 frames that cover them
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class CaptureLength : public CaptureTool, public ::testing::WithParamInterface<LengthCase> {};

// The title, one pass of the song in use and 2 s; the pass is found without
// disturbing the song, so the sound is still the audio command's.
TEST_P(CaptureLength, DefaultIsTitleOnePassOfTheSongAndTwoSeconds) {
  const LengthCase& c = GetParam();
  std::string song;
  // The song text is built into a container first, and the same container goes to both capture and
  // audio. Both commands thus play the same data, and only the length that capture works out for
  // itself is under test.
  if (c.song_text != nullptr) {
    const ToolRun build = run_in_scratch("song build " + quoted(std::string(MB_SOURCE_DIR) + "/" + c.song_text) +
                                         " -o song.mbsg");
    ASSERT_EQ(build.status, 0) << build.err;
    song = " --song song.mbsg";
  }
  const ToolRun capture = run_in_scratch("capture --out default.mkv --once" + song);
  ASSERT_EQ(capture.status, 0) << capture.err;
  const ToolRun audio = run_in_scratch("audio --out reference.wav --blocks " + std::to_string(c.blocks) + song);
  ASSERT_EQ(audio.status, 0) << audio.err;
  Sound reference = read_sound(scratch / "reference.wav");
  reference.samples.resize(static_cast<size_t>(2 * c.frames * step_sound_frames));

  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(scratch / "default.mkv", decoded, nullptr, error)) << error;
  EXPECT_EQ(decoded.pictures, c.frames);
  EXPECT_EQ(decoded.sound_frames, c.frames * step_sound_frames);
  EXPECT_EQ(first_difference(decoded.sound, reference.samples), -1);
}

INSTANTIATE_TEST_SUITE_P(Songs, CaptureLength,
                         ::testing::Values(
                             // 48 rows: 7.2 s + 7.62 s + 2 s.
                             LengthCase{"BuiltIn", nullptr, 281, 532},
                             // Four steps of 16 rows: 7.2 s + 10.16 s + 2 s.
                             LengthCase{"SecondSong", "docs/songs/second.txt", 323, 611}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CaptureTool, Mp4ProbesAsH264AndAacForPlayers) {
  const fs::path video = scratch / "cut.mp4";
  const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 10");
  ASSERT_EQ(capture.status, 0) << capture.err;
  EXPECT_NE(capture.err.find("167 frames (10.02 s) of 640 x 480, H.264 and AAC"), std::string::npos) << capture.err;

  AVFormatContext* format = nullptr;
  ASSERT_GE(avformat_open_input(&format, video.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  // FFmpeg has one demuxer for the whole MOV and MP4 family, and this is its full name, so the
  // string is the same for any of those formats.
  EXPECT_STREQ(format->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
  const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ASSERT_GE(v, 0);
  ASSERT_GE(a, 0);
  const AVStream* pictures = format->streams[v];
  const AVStream* sound = format->streams[a];
  EXPECT_EQ(pictures->codecpar->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(pictures->codecpar->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(pictures->codecpar->width, 640);
  EXPECT_EQ(pictures->codecpar->height, 480);
  EXPECT_EQ(av_cmp_q(pictures->avg_frame_rate, AVRational{50, 3}), 0);
  EXPECT_EQ(av_cmp_q(pictures->r_frame_rate, AVRational{50, 3}), 0);
  EXPECT_EQ(pictures->nb_frames, 167);
  // 167 frames of 60 ms, exactly, in the stream's own time base.
  EXPECT_EQ(av_rescale_q(pictures->duration, pictures->time_base, AVRational{1, 1000}), 10020);
  // The duration is also compared as an exact fraction, since the rescaling to milliseconds above
  // rounds. 1002/100 is 10.02 s, or 167 x 60 ms, with no tolerance at all.
  EXPECT_EQ(av_cmp_q(av_mul_q(AVRational{static_cast<int>(pictures->duration), 1}, pictures->time_base),
                     AVRational{1002, 100}),
            0);
  EXPECT_EQ(sound->codecpar->codec_id, AV_CODEC_ID_AAC);
  EXPECT_EQ(sound->codecpar->sample_rate, 44100);
  EXPECT_EQ(sound->codecpar->ch_layout.nb_channels, 2);
  // AAC codes whole frames of 1024; the rest is trimmed by the file's edit list.
  EXPECT_NEAR(static_cast<double>(av_rescale_q(sound->duration, sound->time_base, AVRational{1, 44100})),
              167.0 * step_sound_frames, 1024.0);
  EXPECT_NEAR(static_cast<double>(format->duration) / AV_TIME_BASE, 10.02, 0.001);
  avformat_close_input(&format);

  // The index is in front of the media, so a browser can start playing at once.
  const std::string bytes = read_file(video);
  const size_t moov = bytes.find("moov");
  const size_t mdat = bytes.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// The encoder's settings as libx264 writes them into the stream ("options:
// ... subme=N ... crf=N.0 ...") follow --preset and --crf, veryfast (subme
// 2) at crf 15 without them.
TEST_F(CaptureTool, PresetAndCrfReachTheEncoder) {
  struct Case {
    const char* options;
    const char* subme;
    const char* crf;
  };
  // One picture is enough, because the settings are written into the stream whatever its length.
  // The spaces around each expected value are part of the match, so that subme=2 cannot be found
  // inside a longer number.
  for (const Case& c : {Case{"", " subme=2 ", " crf=15.0 "},
                        Case{"--preset ultrafast --crf 30", " subme=0 ", " crf=30.0 "},
                        Case{"--preset medium --crf 17", " subme=7 ", " crf=17.0 "}}) {
    SCOPED_TRACE(c.options);
    const fs::path video = scratch / "preset.mp4";
    const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 0.06 " + c.options);
    ASSERT_EQ(capture.status, 0) << capture.err;
    const std::string bytes = read_file(video);
    const size_t settings = bytes.find("options: ");
    ASSERT_NE(settings, std::string::npos);
    // The settings are text that ends in a zero byte in the middle of binary data. Cutting there
    // keeps the search to this text and the failure message readable.
    const std::string line = bytes.substr(settings, bytes.find('\0', settings) - settings);
    EXPECT_NE(line.find(c.subme), std::string::npos) << line;
    EXPECT_NE(line.find(c.crf), std::string::npos) << line;
  }
}

// Frames of the mp4 decoded as a player would (its colour tags honoured) look
// like the screen. Colour at half resolution (4:2:0) cannot hold the noise's
// saturated reds pixel by pixel, so the check is on what a viewer sees:
// - no tint over the frame: a swapped channel, a wrong range or the BT.601
//   matrix each shows as one (3.8 levels of red for the last), while the
//   title's own, from the half-resolution colour, is 2.6 levels of blue;
// - 16 x 16 blocks close to the exact frame's;
// - the black bands black, in the coder's 16-row blocks that hold no picture
//   (rows 0..47 and 432..479).
TEST_F(CaptureTool, Mp4ColoursAreTheScreens) {
  const fs::path video = scratch / "short.mp4";
  const ToolRun capture = run("capture --out " + quoted(video) + " --seconds 8");
  ASSERT_EQ(capture.status, 0) << capture.err;
  write_expected_frames(134);
  if (HasFatalFailure()) return;
  struct Likeness {
    double tint[3] = {0, 0, 0};  // mean difference of each channel over the frame
    int worst_block = 0;         // largest difference of a 16 x 16 block's mean
    int worst_band = 0;          // largest difference in rows 0..47 and 432..479
  };
  // Three title pictures and two sphere pictures, with frame 119 the last of the title. A capture
  // of 8 s has 133.33 frames, rounded up to 134, so 133 is the last one that exists.
  const std::vector<int64_t> checked = {0, 60, 119, 125, 133};
  std::map<int64_t, Likeness> likeness;
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(video, decoded,
                           [&](int64_t k, const std::vector<uint8_t>& rgb) {
                             if (std::find(checked.begin(), checked.end(), k) == checked.end()) return;
                             const std::vector<uint8_t> exact = png_as_rgb(expected_frame(k));
                             Likeness l;
                             for (size_t i = 0; i < rgb.size(); ++i) {
                               const int d = static_cast<int>(rgb[i]) - static_cast<int>(exact[i]);
                               // Differences keep their sign here. Coding noise that goes both
                               // ways cancels out over the frame, while a shift of the whole
                               // channel remains in the mean. The band check uses absolute values
                               // instead, so there a single wrong pixel counts.
                               l.tint[i % 3] += d;
                               const size_t row = i / 3 / screen_width;
                               if (row < 48 || row >= 432) l.worst_band = std::max(l.worst_band, std::abs(d));
                             }
                             for (double& t : l.tint) t /= screen_width * screen_height;
                             for (int by = 0; by < screen_height; by += 16) {
                               for (int bx = 0; bx < screen_width; bx += 16) {
                                 for (int channel = 0; channel < 3; ++channel) {
                                   int sum = 0;
                                   for (int y = by; y < by + 16; ++y) {
                                     for (int x = bx; x < bx + 16; ++x) {
                                       const size_t i = (static_cast<size_t>(y) * screen_width + x) * 3 + channel;
                                       sum += static_cast<int>(rgb[i]) - static_cast<int>(exact[i]);
                                     }
                                   }
                                   // Each block has 256 pixels, so dividing by 256 gives the mean,
                                   // rounded down. A block whose values sum to 2815 off counts as
                                   // 10 and passes; 2816 counts as 11 and fails.
                                   l.worst_block = std::max(l.worst_block, std::abs(sum) / 256);
                                 }
                               }
                             }
                             likeness[k] = l;
                           },
                           error))
      << error;
  // One entry per checked index proves that the video reached all five frames. A shorter video
  // would otherwise skip the missing checks without any failure.
  ASSERT_EQ(likeness.size(), checked.size());
  for (const auto& [k, l] : likeness) {
    SCOPED_TRACE("frame " + std::to_string(k));
    for (double t : l.tint) EXPECT_LE(std::abs(t), 3.0);
    EXPECT_LE(l.worst_block, 10);
    EXPECT_LE(l.worst_band, 2);
  }
}
TEST_F(CaptureTool, ReplacesAnEarlierFileAndLeavesNothingElse) {
  const fs::path video = scratch / "cut.mkv";
  std::ofstream(video) << "an earlier capture\n";
  const ToolRun capture = run_in_scratch("capture --out cut.mkv --seconds 0.06");
  ASSERT_EQ(capture.status, 0) << capture.err;
  EXPECT_EQ(folder_names(scratch), std::vector<std::string>{"cut.mkv"});
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(video, decoded, nullptr, error)) << error;
  EXPECT_EQ(decoded.pictures, 1);
  EXPECT_EQ(decoded.sound_frames, step_sound_frames);
  // An ordinary new file: what the umask allows, not the owner alone.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(video).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

struct BadArguments {
  const char* name;
  const char* arguments;
  const char* complaint;  // in the message on stderr
};

void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.arguments; }

class CaptureBadArguments : public CaptureTool, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(CaptureBadArguments, ExitTwoAndWriteNothing) {
  const BadArguments& c = GetParam();
  // Serves two purposes: it is the earlier file that must survive, also when a case names it as
  // the output, and its text is the malformed song of the BrokenSong case, which explains that
  // error's position at the very start of the file.
  std::ofstream(scratch / "keep.mp4") << "kept\n";
  const ToolRun result = run_in_scratch(std::string("capture ") + c.arguments);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  EXPECT_EQ(folder_names(scratch), std::vector<std::string>{"keep.mp4"});
  EXPECT_EQ(read_file(scratch / "keep.mp4"), "kept\n");
}

// The numeric cases sit just outside the limits: 0.05 s is less than one 60 ms frame, and 3600.5 s
// is just over the 3600 s that the interruption test below starts with. Scale 0 and 5 lie on
// either side of the 2 and 4 tried above.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBadArguments,
    ::testing::Values(
        BadArguments{"Avi", "--out cut.avi", ".mp4 file (H.264 and AAC) or a .mkv file (lossless FFV1 and FLAC)"},
        BadArguments{"NoExtension", "--out cut", ".mkv"},
        BadArguments{"ExtensionInTheMiddle", "--out cut.mp4.txt", ".mp4"},
        BadArguments{"Webm", "--out keep.webm", ".mkv"},
        BadArguments{"NoOut", "--seconds 1", "--out"},
        BadArguments{"ScaleZero", "--out cut.mkv --scale 0", "--scale"},
        BadArguments{"ScaleFive", "--out cut.mkv --scale 5", "--scale"},
        BadArguments{"TooShort", "--out cut.mkv --seconds 0.05", "--seconds"},
        BadArguments{"TooLong", "--out cut.mkv --seconds 3600.5", "--seconds"},
        BadArguments{"NotANumber", "--out cut.mkv --seconds ten", "--seconds"},
        BadArguments{"UnknownPreset", "--out keep.mp4 --preset quick", "--preset"},
        BadArguments{"CrfAbove51", "--out keep.mp4 --crf 52", "--crf"},
        BadArguments{"PresetForMkv", "--out cut.mkv --preset medium", "a .mkv is lossless"},
        BadArguments{"CrfForMkv", "--out cut.mkv --crf 20", "a .mkv is lossless"},
        BadArguments{"BrokenSong", "--out cut.mkv --song keep.mp4", "keep.mp4:1:1: expected a row number"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return std::string(info.param.name); });

TEST_F(CaptureTool, UpperCaseExtensionsAreTheSame) {
  const ToolRun capture = run_in_scratch("capture --out CUT.MKV --seconds 0.06");
  ASSERT_EQ(capture.status, 0) << capture.err;
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(decode_video(scratch / "CUT.MKV", decoded, nullptr, error)) << error;
  EXPECT_EQ(decoded.picture_codec, AV_CODEC_ID_FFV1);
}

TEST_F(CaptureTool, FolderThatCannotTakeTheFileIsNamed) {
  fs::create_directories(scratch / "already-a-folder.mkv");
  // These arguments are well formed and only the disk stands in the way, so the expected status is
  // 1. The cases of CaptureBadArguments, where the command line or the song itself is wrong,
  // expect 2.
  struct Case {
    fs::path out;
    std::string complaint;
  } cases[] = {
      {scratch / "missing" / "cut.mkv", "cannot create a file in the folder " + (scratch / "missing").string()},
      {scratch / "already-a-folder.mkv", "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const ToolRun result = run("capture --out " + quoted(c.out) + " --seconds 0.06");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write " + c.out.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  }
  EXPECT_EQ(folder_names(scratch), std::vector<std::string>{"already-a-folder.mkv"});
  EXPECT_TRUE(fs::is_empty(scratch / "already-a-folder.mkv"));
}

// A write that fails mid-way (here the file size limit, as a full disk would)
// ends the capture with the reason; the earlier file stays and nothing else.
class CaptureWriteFails : public CaptureTool, public ::testing::WithParamInterface<const char*> {};

TEST_P(CaptureWriteFails, LeavesTheEarlierFile) {
  const std::string name = GetParam();
  std::ofstream(scratch / name) << "an earlier capture\n";
  const fs::path err = scratch / "err.txt";
  // 2 MiB at most per file; the signal that the limit sends is ignored, so
  // the write fails instead.
  const std::string command = "cd " + quoted(scratch) + " && ulimit -f 2048 && trap '' XFSZ && exec " +
                              quoted(MB_TOOL_PATH) + " capture --out " + name + " --seconds 10 2>" + quoted(err);
  // The shell replaces itself with the tool through exec, so the status returned here is the
  // tool's own. A limit and an ignored signal both carry over an exec, which is why they can be
  // set in the shell first.
  const int raw = std::system(command.c_str());
  const std::string message = read_file(err);
  // The messages were redirected into the scratch folder, so their file has to be read and removed
  // before the folder is listed. Otherwise it would count as something the capture left behind.
  fs::remove(err);
  ASSERT_TRUE(WIFEXITED(raw)) << message;
  EXPECT_EQ(WEXITSTATUS(raw), 1) << message;
  EXPECT_NE(message.find("mornbrake-tool capture: cannot write " + name + ": "), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
  EXPECT_EQ(folder_names(scratch), std::vector<std::string>{name});
  EXPECT_EQ(read_file(scratch / name), "an earlier capture\n");
}

INSTANTIATE_TEST_SUITE_P(Containers, CaptureWriteFails, ::testing::Values("cut.mkv", "cut.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Drops "cut." and leaves "mkv" or "mp4", because GoogleTest does not
                           // allow a dot in the name of a parameterised test.
                           return std::string(info.param).substr(4);
                         });

// ---------------------------------------------------------------------------
// Interruptions: the tool is started on a long capture and stopped mid-way.

struct Interruption {
  const char* name;
  int signal;
  bool earlier_file;
};

void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class CaptureInterrupted : public CaptureTool, public ::testing::WithParamInterface<Interruption> {};

TEST_P(CaptureInterrupted, LeavesTheTargetAsItWas) {
  const Interruption& c = GetParam();
  const fs::path target = scratch / "long.mkv";
  if (c.earlier_file) std::ofstream(target) << "an earlier capture\n";
  // The messages go outside the scratch folder, since that folder is expected to hold at most the
  // target at the end. The process id keeps test processes that run at the same time from sharing
  // the file.
  const fs::path err = fs::temp_directory_path() / ("mb-capture-interrupted-" + std::to_string(getpid()) + ".txt");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {MB_TOOL_PATH, "capture", "--out", target.string(), "--seconds", "3600"};
  std::vector<char*> argv;
  // argv only points into the strings of words, so words must stay alive and unchanged until the
  // spawn call has returned. The null pointer pushed after the loop marks the end of the list.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, MB_TOOL_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Mid-way: once the hidden file beside the target has taken some frames.
  bool writing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(scratch)) {
      const std::string name = entry.path().filename().string();
      std::error_code code;
      // The hidden file is known by its prefix, the target's name between two dots. Waiting until
      // it has passed 1000000 bytes makes sure that the signal arrives while frames are being
      // written and not during start-up.
      if (name.rfind(".long.mkv.", 0) == 0 && fs::file_size(entry.path(), code) > 1000000) writing = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The signal is sent and the child waited for even when the wait above ran out of time. Only
  // then is the writing flag asserted, so a failing test does not leave an hour-long capture
  // running.
  kill(child, c.signal);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  const std::string message = read_file(err);
  fs::remove(err);
  ASSERT_TRUE(writing) << "the capture never got going: " << message;
  // The tool is expected to catch the signal, clean up and exit with status 1. Being killed by the
  // signal would mean that its cleanup never ran.
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  // sigabbrev_np gives the name without its prefix, TERM for SIGTERM, so SIG is put in front and
  // the message is searched for "interrupted by SIGTERM".
  EXPECT_NE(message.find("interrupted by " + std::string(sigabbrev_np(c.signal) != nullptr ? "SIG" : "") +
                         sigabbrev_np(c.signal)),
            std::string::npos)
      << message;
  if (c.earlier_file) {
    EXPECT_EQ(folder_names(scratch), std::vector<std::string>{"long.mkv"});
    EXPECT_EQ(read_file(target), "an earlier capture\n");
    EXPECT_NE(message.find("long.mkv is left as it was"), std::string::npos) << message;
  } else {
    EXPECT_TRUE(folder_names(scratch).empty());
    EXPECT_NE(message.find("long.mkv was not written"), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureInterrupted,
                         ::testing::Values(Interruption{"SigtermWithAnEarlierFile", SIGTERM, true},
                                           Interruption{"SigintWithAnEarlierFile", SIGINT, true},
                                           Interruption{"SigtermWithNoFile", SIGTERM, false},
                                           Interruption{"SigquitWithAnEarlierFile", SIGQUIT, true},
                                           Interruption{"SighupWithNoFile", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Progress: one line updated in place on a terminal, nothing but the summary
// otherwise.

TEST_F(CaptureTool, ProgressOnlyOnATerminal) {
  const ToolRun piped = run("capture --out " + quoted(scratch / "piped.mkv") + " --seconds 20");
  ASSERT_EQ(piped.status, 0) << piped.err;
  // One newline and no carriage return mean that the summary is the whole output. Together with
  // the check that it starts with the summary's words, this leaves no room for progress text.
  EXPECT_EQ(std::count(piped.err.begin(), piped.err.end(), '\n'), 1) << piped.err;
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.rfind("mornbrake-tool capture: wrote ", 0), 0u) << piped.err;

  // The same on a terminal: stderr (and stdout) on a pseudo-terminal.
  // Raw, so the terminal passes the bytes on as the tool wrote them.
  int terminal = -1;
  const std::string out = (scratch / "terminal.mkv").string();
  struct termios raw_mode {};
  cfmakeraw(&raw_mode);
  const pid_t child = forkpty(&terminal, nullptr, &raw_mode, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(MB_TOOL_PATH, MB_TOOL_PATH, "capture", "--out", out.c_str(), "--seconds", "20", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child at once, so the copy of the test program
    // does not go on to run further tests or flush buffers it shares with its parent.
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    // On Linux, reading a pseudo-terminal whose other side has closed fails with EIO instead of
    // returning 0, so a negative result is the usual end here. The output is drained before
    // waitpid because a child facing a full terminal buffer would block and never exit.
    if (n <= 0) break;  // the child has closed the terminal
    shown.append(buffer, static_cast<size_t>(n));
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << shown;
  EXPECT_NE(shown.find("\rmornbrake-tool capture: "), std::string::npos) << shown;
  // 20 s is 333.33 frames, rounded up to 334, and 334 x 60 ms is 20.04 s. The progress line shows
  // the length really written and not the one asked for.
  EXPECT_NE(shown.find(" s of 20.04 s ("), std::string::npos) << shown;
  // One line in place: no line ends before the summary, which ends it.
  const size_t summary = shown.find("mornbrake-tool capture: wrote ");
  ASSERT_NE(summary, std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
  // The four bytes before the summary are a carriage return and the three-byte sequence that
  // erases to the end of the line. Without them the tail of a longer progress line would stay
  // visible behind the summary.
  EXPECT_EQ(shown.compare(summary - 4, 4, "\r\033[K"), 0) << shown;
}

TEST_F(CaptureTool, HelpNamesTheOptionsAndContainers) {
  const ToolRun help = run("capture --help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"Usage: mornbrake-tool capture", "--out", "--seconds", "--song", "--once", "--scale",
                           ".mp4", ".mkv", "H.264", "FFV1", "FLAC", "AAC"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
  }
}

}  // namespace
