// A small LV2 host for the tests: loads the plugin of a bundle with lilv,
// plays a MIDI file into its atom port and writes what comes out as a
// 16-bit stereo WAV file (each float x 32768, which gives back the
// synthesizer's values exactly).
//
//   mb-lv2-host BUNDLE URI MIDI OUT.wav FRAMES BLOCK   (BLOCK 0: every size
//                                                        from 1 to 8192 in turn)
//   mb-lv2-host BUNDLE URI --rate R                     (instantiate only)
//   mb-lv2-host BUNDLE URI --twice                      (two instances)
//
// Every control port is connected to its default. An event of the file goes
// to the frame nearest its time at 44100 Hz.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/wav_header.h"

namespace {

constexpr uint32_t most_block = 8192;

std::map<std::string, LV2_URID> uris;

LV2_URID host_map(LV2_URID_Map_Handle, const char* uri) {
  auto found = uris.find(uri);
  if (found != uris.end()) return found->second;
  const LV2_URID id = static_cast<LV2_URID>(uris.size() + 1);
  uris.emplace(uri, id);
  return id;
}

struct MidiEvent {
  int64_t frame;
  std::vector<uint8_t> bytes;
};

bool read_midi(const char* path, std::vector<MidiEvent>& events) {
  smf_t* smf = smf_load(path);
  if (smf == nullptr) return false;
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    if (e->midi_buffer_length == 0 || e->midi_buffer[0] == 0xFF) continue;
    events.push_back({std::llround(e->time_seconds * 44100.0),
                      std::vector<uint8_t>(e->midi_buffer, e->midi_buffer + e->midi_buffer_length)});
  }
  smf_delete(smf);
  return true;
}

bool write_wav(const char* path, const std::vector<int16_t>& samples) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  uint8_t header[wav_header_bytes];
  wav_header_write(header, 2, 44100, 16, static_cast<uint32_t>(samples.size() * 2));
  std::fwrite(header, 1, sizeof header, f);
  std::fwrite(samples.data(), 2, samples.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: mb-lv2-host BUNDLE URI MIDI OUT.wav FRAMES BLOCK | --rate R | --twice\n");
    return 2;
  }
  LilvWorld* world = lilv_world_new();
  std::string bundle_path = std::string(argv[1]);
  if (bundle_path.back() != '/') bundle_path += '/';
  LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundle_path.c_str());
  lilv_world_load_bundle(world, bundle);
  LilvNode* uri = lilv_new_uri(world, argv[2]);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  auto finish = [&](int status) {
    lilv_node_free(uri);
    lilv_node_free(bundle);
    lilv_world_free(world);
    return status;
  };
  if (plugin == nullptr) {
    std::fprintf(stderr, "mb-lv2-host: no plugin %s in %s\n", argv[2], argv[1]);
    return finish(1);
  }
  LV2_URID_Map map{nullptr, host_map};
  LV2_Feature map_feature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&map_feature, nullptr};

  if (std::strcmp(argv[3], "--rate") == 0 || std::strcmp(argv[3], "--twice") == 0) {
    const bool twice = argv[3][2] == 't';
    const double rate = twice ? 44100.0 : std::atof(argv[4]);
    LilvInstance* first = lilv_plugin_instantiate(plugin, rate, features);
    LilvInstance* second = twice && first != nullptr ? lilv_plugin_instantiate(plugin, rate, features) : nullptr;
    std::printf("first %s, second %s\n", first ? "made" : "refused", second ? "made" : "refused");
    if (second) lilv_instance_free(second);
    if (first) lilv_instance_free(first);
    return finish(0);
  }
  if (argc != 7) return finish(2);
  std::vector<MidiEvent> events;
  if (!read_midi(argv[3], events)) {
    std::fprintf(stderr, "mb-lv2-host: cannot read %s\n", argv[3]);
    return finish(1);
  }
  const int64_t total = std::atoll(argv[5]);
  const uint32_t block = static_cast<uint32_t>(std::atol(argv[6]));

  LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100.0, features);
  if (instance == nullptr) {
    std::fprintf(stderr, "mb-lv2-host: the plugin refused to start\n");
    return finish(1);
  }
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  std::vector<float> defaults(ports), values(ports);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  LilvNode* audio_class = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* atom_class = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode* control_class = lilv_new_uri(world, LV2_CORE__ControlPort);
  std::vector<float> left(most_block), right(most_block);
  alignas(16) static uint8_t atom_buffer[1 << 16];
  int audio_seen = 0;
  for (uint32_t p = 0; p < ports; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    if (lilv_port_is_a(plugin, port, control_class)) {
      values[p] = defaults[p];
      lilv_instance_connect_port(instance, p, &values[p]);
    } else if (lilv_port_is_a(plugin, port, audio_class)) {
      lilv_instance_connect_port(instance, p, audio_seen++ == 0 ? left.data() : right.data());
    } else if (lilv_port_is_a(plugin, port, atom_class)) {
      lilv_instance_connect_port(instance, p, atom_buffer);
    }
  }
  lilv_instance_activate(instance);

  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, &map);
  const LV2_URID midi_event = host_map(nullptr, LV2_MIDI__MidiEvent);
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(total) * 2);
  size_t next_event = 0;
  uint32_t cycling = 1;
  for (int64_t at = 0; at < total;) {
    uint32_t n = block != 0 ? block : cycling;
    if (block == 0) cycling = cycling == most_block ? 1 : cycling + 1;
    if (static_cast<int64_t>(n) > total - at) n = static_cast<uint32_t>(total - at);
    lv2_atom_forge_set_buffer(&forge, atom_buffer, sizeof atom_buffer);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    while (next_event < events.size() && events[next_event].frame < at + n) {
      const MidiEvent& e = events[next_event++];
      const int64_t offset = e.frame < at ? 0 : e.frame - at;
      lv2_atom_forge_frame_time(&forge, offset);
      lv2_atom_forge_atom(&forge, static_cast<uint32_t>(e.bytes.size()), midi_event);
      lv2_atom_forge_write(&forge, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
    }
    lv2_atom_forge_pop(&forge, &frame);
    lilv_instance_run(instance, n);
    for (uint32_t i = 0; i < n; ++i) {
      out.push_back(static_cast<int16_t>(std::lrintf(left[i] * 32768.0f)));
      out.push_back(static_cast<int16_t>(std::lrintf(right[i] * 32768.0f)));
    }
    at += n;
  }
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
  lilv_node_free(audio_class);
  lilv_node_free(atom_class);
  lilv_node_free(control_class);
  if (!write_wav(argv[4], out)) {
    std::fprintf(stderr, "mb-lv2-host: cannot write %s\n", argv[4]);
    return finish(1);
  }
  return finish(0);
}
