// mornbrake's synthesizer as an LV2 instrument: MIDI in through an atom
// port, the synthesizer's 16-bit stereo out as floats (value / 32768).
//
// Every MIDI message is taken as song_midi.h maps it (notes, drums on
// channel 10, the settings' controllers, the exact-event and start-of-song
// messages), at its own frame: the plugin renders up to the message's frame,
// runs what it does and renders on (session/live.h keeps the sound exactly
// that of `audio` whatever the host's block size). The control ports are
// the settings too: each is run at the start of a run() in which its value
// has changed, and all of them at the first run() after activation, so the
// plugin starts with the voice and mix of the built-in song; a start-of-song
// message puts the synthesizer back to its own start state (every setting
// zero) for a song that sets itself up.
//
// The synthesizer is one set of records in the process: a second instance in
// the same host is refused, with a message in the host's log. It runs at
// 44100 Hz only, and refuses another rate (no resampling: the sound would no
// longer be the synthesizer's samples).

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "session/live.h"
#include "song/song_midi.h"

namespace {

constexpr const char* plugin_uri = "urn:mornbrake:synth";
constexpr uint32_t port_midi_in = 0;
constexpr uint32_t port_left = 1;
constexpr uint32_t port_right = 2;
constexpr uint32_t port_first_control = 3;
constexpr int32_t most_controls = 32;
constexpr int32_t render_chunk = 512;

struct Plugin {
  const LV2_Atom_Sequence* midi_in;
  float* left;
  float* right;
  const float* controls[most_controls];
  const MidiSetting* settings[most_controls];
  float last[most_controls];
  int32_t control_count;
  int32_t first_run;
  LV2_URID midi_event;
  LV2_Log_Logger logger;
  MidiVoice voice;
  int16_t samples[2 * render_chunk];
};

// The one instance the process's synthesizer can serve.
Plugin* live_instance;

void plugin_render(Plugin* plugin, uint32_t from, uint32_t to) {
  while (from < to) {
    const uint32_t n = to - from < static_cast<uint32_t>(render_chunk) ? to - from : render_chunk;
    live_render(plugin->samples, static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
      if (plugin->left != nullptr) plugin->left[from + i] = static_cast<float>(plugin->samples[2 * i]) / 32768.0f;
      if (plugin->right != nullptr) {
        plugin->right[from + i] = static_cast<float>(plugin->samples[2 * i + 1]) / 32768.0f;
      }
    }
    from += n;
  }
}

void plugin_apply_control(Plugin* plugin, int32_t index, float value) {
  const MidiSetting& setting = *plugin->settings[index];
  if (!(value >= setting.low)) value = setting.low;  // a NaN too
  if (value > setting.high) value = setting.high;
  uint8_t event[midi_event_max_bytes] = {0, setting.status};
  if (setting.curve == midi_curve_byte) {
    event[2] = static_cast<uint8_t>(std::lround(value));
  } else {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int32_t i = 0; i < 4; ++i) event[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  live_event(event);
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
  if (rate != 44100.0) {
    lv2_log_error(&logger,
                  "mornbrake: the synthesizer runs at 44100 Hz only, not at %.0f Hz: set the session's rate to "
                  "44100 Hz\n",
                  rate);
    return nullptr;
  }
  if (live_instance != nullptr) {
    lv2_log_error(&logger,
                  "mornbrake: one instance per host process: the synthesizer's state is shared, and another "
                  "instance already plays it (play several parts into that one, or run another host)\n");
    return nullptr;
  }
  auto* plugin = static_cast<Plugin*>(std::calloc(1, sizeof(Plugin)));
  if (plugin == nullptr) return nullptr;
  plugin->logger = logger;
  plugin->midi_event = map->map(map->handle, LV2_MIDI__MidiEvent);
  for (int32_t i = 0; i < midi_setting_count && plugin->control_count < most_controls; ++i) {
    if (midi_settings[i].symbol != nullptr) plugin->settings[plugin->control_count++] = &midi_settings[i];
  }
  live_instance = plugin;
  live_start();
  midi_voice_clear(&plugin->voice);
  plugin->first_run = 1;
  return plugin;
}

void plugin_connect(LV2_Handle handle, uint32_t port, void* data) {
  auto* plugin = static_cast<Plugin*>(handle);
  if (port == port_midi_in) {
    plugin->midi_in = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == port_left) {
    plugin->left = static_cast<float*>(data);
  } else if (port == port_right) {
    plugin->right = static_cast<float*>(data);
  } else if (port >= port_first_control && port < port_first_control + static_cast<uint32_t>(plugin->control_count)) {
    plugin->controls[port - port_first_control] = static_cast<const float*>(data);
  }
}

void plugin_activate(LV2_Handle handle) {
  auto* plugin = static_cast<Plugin*>(handle);
  live_restart();
  midi_voice_clear(&plugin->voice);
  plugin->first_run = 1;
}

void plugin_take(Plugin* plugin, const uint8_t* message, uint32_t size) {
  const MidiTaken taken = midi_take_message(&plugin->voice, message, size);
  if (taken.kind == midi_taken_event) live_event(taken.event);
  if (taken.kind == midi_taken_start) live_restart();
}

void plugin_run(LV2_Handle handle, uint32_t frames) {
  auto* plugin = static_cast<Plugin*>(handle);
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
      plugin_render(plugin, done, static_cast<uint32_t>(at));
      done = static_cast<uint32_t>(at);
      plugin_take(plugin, static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)), event->body.size);
    }
  }
  plugin_render(plugin, done, frames);
}

void plugin_cleanup(LV2_Handle handle) {
  if (live_instance == handle) live_instance = nullptr;
  std::free(handle);
}

const LV2_Descriptor plugin_descriptor = {
    plugin_uri, plugin_instantiate, plugin_connect, plugin_activate, plugin_run, nullptr, plugin_cleanup, nullptr,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &plugin_descriptor : nullptr;
}
