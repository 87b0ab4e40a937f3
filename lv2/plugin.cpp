// mornbrake's synthesizer as an LV2 instrument: MIDI in through an atom
// port, the synthesizer's 16-bit stereo out as floats (value / 32768).
//
// Every MIDI message is taken as song_midi.h maps it (notes, drums on
// channel 10, the settings' controllers, the exact-event and start-of-song
// messages), at its own frame: the plugin renders up to the message's frame,
// runs what it does and renders on (session/live.h keeps the sound exactly
// that of `audio` whatever the host's block size). The control ports are
// the settings too: each is run at the start of a run() in which its value
// has changed, and all of them at the first run() after activation (a time
// or frequency at its port's floor as 0: port_scale.h), so the
// plugin starts with the voice and mix of the built-in song; a start-of-song
// message puts the synthesizer back to its own start state (every setting
// zero) for a song that sets itself up. Until its first note the voice is at
// rest, so an instance is silent from its start (no DC, no thump).
//
// Each instance has its own synthesizer (a Live), so a host may make any
// number of them. The synthesizer runs at 44100 Hz: at that host rate the
// output is its samples exactly; at another (22050 to 192000 Hz) it is
// resampled with libsoxr, an event at host frame h being taken at the
// synthesizer's frame nearest h x 44100 / rate, and the output held back by
// a fixed number of host frames (the resampler's delay and its bursts) that
// the latency port reports. Everything run() needs is made when the
// instance is made or activated: run() itself allocates nothing, takes no
// lock and opens no file.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "port_scale.h"
#include "session/live.h"
#include "song/song_midi.h"
#include "song/song_timing.h"

namespace {

constexpr const char* plugin_uri = "urn:mornbrake:synth";
constexpr uint32_t port_midi_in = 0;
constexpr uint32_t port_left = 1;
constexpr uint32_t port_right = 2;
constexpr uint32_t port_first_control = 3;  // the settings, then the latency output
constexpr int32_t most_controls = 32;
constexpr int32_t render_chunk = 512;
constexpr double lowest_rate = 22050.0;
constexpr double highest_rate = 192000.0;
// Host frames handed out per step of a resampled run: the output fifo needs
// room for one step besides the latency and the resampler's bursts.
constexpr uint32_t resample_step = 1024;
constexpr int32_t fifo_frames = 65536;

// The resampling of one instance, at a host rate other than 44100 Hz.
struct Resampler {
  soxr_t soxr;
  int64_t host_frames;   // handed out since activation
  int64_t synth_frames;  // rendered since activation
  int32_t latency;       // host frames the output is held back
  int32_t fifo_start;    // frames of the fifo handed out, not yet moved away
  int32_t fifo_size;     // frames in the fifo
  float fifo[2 * fifo_frames];
  float input[2 * render_chunk];
};

struct Plugin {
  Live live;
  const LV2_Atom_Sequence* midi_in;
  float* left;
  float* right;
  float* latency_out;
  const float* controls[most_controls];
  const MidiSetting* settings[most_controls];
  float last[most_controls];
  int32_t control_count;
  int32_t first_run;
  double rate;
  LV2_URID midi_event;
  LV2_Log_Logger logger;
  MidiVoice voice;
  int16_t samples[2 * render_chunk];
  Resampler* resampler;  // null at 44100 Hz
};

bool plugin_resampled(const Plugin* plugin) { return plugin->resampler != nullptr; }

// The synthesizer's frame for a host frame: the nearest one. For a rate of
// 44100 Hz or more it gives back exactly the synthesizer frame of an event
// the host placed at the nearest host frame.
int64_t plugin_synth_frame(const Plugin* plugin, int64_t host_frame) {
  const int64_t rate = static_cast<int64_t>(plugin->rate);
  return (host_frame * sample_rate + rate / 2) / rate;
}

// 44100 Hz: the synthesizer's frames from..to of this run, straight out.
void plugin_render(Plugin* plugin, uint32_t from, uint32_t to) {
  while (from < to) {
    const uint32_t n = to - from < static_cast<uint32_t>(render_chunk) ? to - from : render_chunk;
    live_render(&plugin->live, plugin->samples, static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
      if (plugin->left != nullptr) plugin->left[from + i] = static_cast<float>(plugin->samples[2 * i]) / 32768.0f;
      if (plugin->right != nullptr) {
        plugin->right[from + i] = static_cast<float>(plugin->samples[2 * i + 1]) / 32768.0f;
      }
    }
    from += n;
  }
}

// Feeds `frames` frames of input to the resampler, its output onto the fifo.
void resampler_feed(Resampler* r, const float* input, size_t frames) {
  if (r->fifo_start > 0) {
    std::memmove(r->fifo, r->fifo + 2 * r->fifo_start, sizeof(float) * 2 * static_cast<size_t>(r->fifo_size));
    r->fifo_start = 0;
  }
  while (frames > 0) {
    size_t used = 0;
    size_t made = 0;
    const size_t room = static_cast<size_t>(fifo_frames - r->fifo_size);
    soxr_process(r->soxr, input, frames, &used, r->fifo + 2 * r->fifo_size, room, &made);
    r->fifo_size += static_cast<int32_t>(made);
    input += 2 * used;
    frames -= used;
    if (used == 0 && made == 0) return;  // no room: never with the fifo's size
  }
}

// Renders the synthesizer on to its frame `until` and resamples it.
void resampler_render_to(Plugin* plugin, int64_t until) {
  Resampler* r = plugin->resampler;
  while (r->synth_frames < until) {
    const int64_t left = until - r->synth_frames;
    const int32_t n = left < render_chunk ? static_cast<int32_t>(left) : render_chunk;
    live_render(&plugin->live, plugin->samples, n);
    for (int32_t i = 0; i < 2 * n; ++i) r->input[i] = static_cast<float>(plugin->samples[i]) / 32768.0f;
    resampler_feed(r, r->input, static_cast<size_t>(n));
    r->synth_frames += n;
  }
}

// Hands out host frames from..to of this run: the synthesizer rendered far
// enough for them, then the oldest frames of the fifo.
void plugin_resampled_render(Plugin* plugin, uint32_t from, uint32_t to) {
  Resampler* r = plugin->resampler;
  while (from < to) {
    const uint32_t n = to - from < resample_step ? to - from : resample_step;
    resampler_render_to(plugin, plugin_synth_frame(plugin, r->host_frames + n));
    for (uint32_t i = 0; i < n; ++i) {
      float left = 0.0f;
      float right = 0.0f;
      if (r->fifo_size > 0) {
        left = r->fifo[2 * r->fifo_start];
        right = r->fifo[2 * r->fifo_start + 1];
        r->fifo_start += 1;
        r->fifo_size -= 1;
      }
      if (plugin->left != nullptr) plugin->left[from + i] = left;
      if (plugin->right != nullptr) plugin->right[from + i] = right;
    }
    r->host_frames += n;
    from += n;
  }
}

// A fresh resampler for the instance's rate, run over a second of silence:
// the first calls of libsoxr take its buffers, which run() must not, and the
// most it holds back shows how far the output must be delayed. The fifo
// then holds the silence that delays it.
bool resampler_start(Plugin* plugin) {
  Resampler* r = plugin->resampler;
  if (r->soxr != nullptr) soxr_delete(r->soxr);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  r->soxr = soxr_create(sample_rate, plugin->rate, 2, &error, &io, &quality, &runtime);
  if (r->soxr == nullptr) return false;
  r->fifo_start = 0;
  r->fifo_size = 0;
  // Half of it a frame at a time, where the resampler holds back the most;
  // then in the renderer's chunks, which take the rest of its buffers.
  std::memset(r->input, 0, sizeof r->input);
  double most_held = 0.0;
  int64_t made = 0;
  for (int32_t fed = 0; fed < sample_rate;) {
    const int32_t left = sample_rate - fed;
    const int32_t n = fed < sample_rate / 2 || left < render_chunk ? 1 : render_chunk;
    resampler_feed(r, r->input, static_cast<size_t>(n));
    fed += n;
    made += r->fifo_size;
    r->fifo_size = 0;
    const double held = static_cast<double>(fed) * plugin->rate / sample_rate - static_cast<double>(made);
    if (held > most_held) most_held = held;
  }
  // One second in is `rate` frames out, of which `made` came: the rest is
  // still held. Output frame k of the resampler from here on is host frame
  // k + made - rate of the synthesizer's time; it is handed out `latency`
  // frames later, after that much silence.
  const int64_t held_now = static_cast<int64_t>(plugin->rate) - made;
  r->latency = static_cast<int32_t>(std::ceil(most_held + plugin->rate / sample_rate)) + 2;
  const int64_t silence_frames = r->latency - held_now;
  r->fifo_size = static_cast<int32_t>(silence_frames > 0 ? silence_frames : 0);
  std::memset(r->fifo, 0, sizeof(float) * 2 * static_cast<size_t>(r->fifo_size));
  r->host_frames = 0;
  r->synth_frames = 0;
  return true;
}

void plugin_apply_control(Plugin* plugin, int32_t index, float value) {
  const MidiSetting& setting = *plugin->settings[index];
  value = port_scale_value(setting, value);
  uint8_t event[midi_event_max_bytes] = {0, setting.status};
  if (setting.curve == midi_curve_byte) {
    event[2] = static_cast<uint8_t>(std::lround(value));
  } else {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int32_t i = 0; i < 4; ++i) event[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  live_event(&plugin->live, event);
}

void plugin_free(Plugin* plugin) {
  if (plugin->resampler != nullptr) {
    if (plugin->resampler->soxr != nullptr) soxr_delete(plugin->resampler->soxr);
    std::free(plugin->resampler);
  }
  live_release(&plugin->live);
  std::free(plugin);
}

// The start state of an instance: the synthesizer at its start with the
// voice at rest, the notes held forgotten, every control due.
void plugin_reset(Plugin* plugin) {
  live_restart(&plugin->live);
  live_silence(&plugin->live);
  midi_voice_clear(&plugin->voice);
  plugin->first_run = 1;
}

LV2_Handle plugin_instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  for (int32_t i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (std::strcmp(features[i]->URI, LV2_LOG__log) == 0) log = static_cast<LV2_Log_Log*>(features[i]->data);
  }
  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, log);
  if (map == nullptr) {
    lv2_log_error(&logger, "mornbrake: the host gives no URID map, which the MIDI input needs\n");
    return nullptr;
  }
  if (!(rate >= lowest_rate && rate <= highest_rate) || rate != std::floor(rate)) {
    lv2_log_error(&logger,
                  "mornbrake: the synthesizer plays at host rates of 22050 to 192000 Hz (whole hertz), not at "
                  "%.3f Hz\n",
                  rate);
    return nullptr;
  }
  auto* plugin = static_cast<Plugin*>(std::calloc(1, sizeof(Plugin)));
  if (plugin == nullptr) return nullptr;
  plugin->logger = logger;
  plugin->rate = rate;
  plugin->midi_event = map->map(map->handle, LV2_MIDI__MidiEvent);
  for (int32_t i = 0; i < midi_setting_count && plugin->control_count < most_controls; ++i) {
    if (midi_settings[i].symbol != nullptr) plugin->settings[plugin->control_count++] = &midi_settings[i];
  }
  live_start(&plugin->live);
  if (plugin->live.synth.scratch == nullptr) {
    lv2_log_error(&logger, "mornbrake: out of memory\n");
    plugin_free(plugin);
    return nullptr;
  }
  if (rate != static_cast<double>(sample_rate)) {
    plugin->resampler = static_cast<Resampler*>(std::calloc(1, sizeof(Resampler)));
    if (plugin->resampler == nullptr || !resampler_start(plugin)) {
      lv2_log_error(&logger, "mornbrake: the resampler to %.0f Hz cannot be made\n", rate);
      plugin_free(plugin);
      return nullptr;
    }
  }
  plugin_reset(plugin);
  return plugin;
}

void plugin_connect(LV2_Handle handle, uint32_t port, void* data) {
  auto* plugin = static_cast<Plugin*>(handle);
  const uint32_t latency_port = port_first_control + static_cast<uint32_t>(plugin->control_count);
  if (port == port_midi_in) {
    plugin->midi_in = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == port_left) {
    plugin->left = static_cast<float*>(data);
  } else if (port == port_right) {
    plugin->right = static_cast<float*>(data);
  } else if (port >= port_first_control && port < latency_port) {
    plugin->controls[port - port_first_control] = static_cast<const float*>(data);
  } else if (port == latency_port) {
    plugin->latency_out = static_cast<float*>(data);
  }
}

void plugin_activate(LV2_Handle handle) {
  auto* plugin = static_cast<Plugin*>(handle);
  plugin_reset(plugin);
  // A resampler that cannot be made again keeps the one it has.
  if (plugin_resampled(plugin) && !resampler_start(plugin)) {
    lv2_log_error(&plugin->logger, "mornbrake: the resampler cannot be made again\n");
  }
}

void plugin_take(Plugin* plugin, const uint8_t* message, uint32_t size) {
  const MidiTaken taken = midi_take_message(&plugin->voice, message, size);
  if (taken.kind == midi_taken_event) live_event(&plugin->live, taken.event);
  if (taken.kind == midi_taken_start) live_restart(&plugin->live);
}

void plugin_output(Plugin* plugin, uint32_t from, uint32_t to) {
  if (plugin_resampled(plugin)) {
    plugin_resampled_render(plugin, from, to);
  } else {
    plugin_render(plugin, from, to);
  }
}

void plugin_run(LV2_Handle handle, uint32_t frames) {
  auto* plugin = static_cast<Plugin*>(handle);
  if (plugin->latency_out != nullptr) {
    *plugin->latency_out = plugin_resampled(plugin) ? static_cast<float>(plugin->resampler->latency) : 0.0f;
  }
  for (int32_t i = 0; i < plugin->control_count; ++i) {
    if (plugin->controls[i] == nullptr) continue;
    const float value = *plugin->controls[i];
    if (plugin->first_run || std::memcmp(&value, &plugin->last[i], sizeof value) != 0) {
      plugin_apply_control(plugin, i, value);
      plugin->last[i] = value;
    }
  }
  plugin->first_run = 0;
  uint32_t done = 0;
  if (plugin->midi_in != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(plugin->midi_in, event) {
      if (event->body.type != plugin->midi_event) continue;
      int64_t at = event->time.frames;
      if (at < done) at = done;
      if (at > frames) at = frames;
      plugin_output(plugin, done, static_cast<uint32_t>(at));
      done = static_cast<uint32_t>(at);
      if (plugin_resampled(plugin)) {
        // The synthesizer is taken on to the event's own frame.
        resampler_render_to(plugin, plugin_synth_frame(plugin, plugin->resampler->host_frames));
      }
      plugin_take(plugin, static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)), event->body.size);
    }
  }
  plugin_output(plugin, done, frames);
}

void plugin_cleanup(LV2_Handle handle) { plugin_free(static_cast<Plugin*>(handle)); }

const LV2_Descriptor plugin_descriptor = {
    plugin_uri, plugin_instantiate, plugin_connect, plugin_activate, plugin_run, nullptr, plugin_cleanup, nullptr,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &plugin_descriptor : nullptr;
}
