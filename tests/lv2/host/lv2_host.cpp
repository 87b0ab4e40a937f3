// A small LV2 host for the tests: loads the plugin of a bundle with lilv,
// plays a MIDI file into its atom port and writes what comes out as a
// 16-bit stereo WAV file (each float x 32768, which gives back the
// synthesizer's values exactly).
//
//   mb-lv2-host BUNDLE URI MIDI[,MIDI...] OUT FRAMES BLOCK [OPTION...]
//       (BLOCK 0: every size from 1 to 8192 in turn)
//   mb-lv2-host BUNDLE URI --rate R                     (instantiate only)
//   mb-lv2-host BUNDLE URI --twice                      (two instances)
//   mb-lv2-host BUNDLE URI --ports                      (the control inputs)
//
// One instance per MIDI file, each played its own file: their outputs are
// OUT (for the first) and OUT.1, OUT.2, ... Options:
//   --rate R      the host's rate (44100 unless given); events go to the
//                 frame nearest their time at that rate
//   --threads     each instance runs on a thread of its own (else they take
//                 turns, one host block each)
//   --float       the output as raw 32-bit floats, interleaved (else a 16-bit
//                 stereo WAV: each float x 32768, which gives back the
//                 synthesizer's values exactly at 44100 Hz)
//   --allocations counts the heap allocations made during run() calls
//   --set SYMBOL=VALUE  holds that control port at VALUE (given again for
//                 more ports)
// The host prints "latency N" (the plugin's latency port after its first
// run) and, with --allocations, "allocations in run: N".
//
// Every control port is connected to its default, unless --set gives it
// another value. --ports prints a line for each control input as lilv reads
// it: "SYMBOL MIN MAX DEFAULT", then " logarithmic" when it is, then
// " point VALUE LABEL" for each scale point (in lilv's order).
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
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <utility>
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

// Heap allocations while a run() is under way on this thread are counted.
thread_local bool in_run = false;
std::atomic<int64_t> run_allocations{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer its allocator is in charge, and the allocations are not
// counted (its hooks keep a block of their own that its leak check reports).
constexpr bool allocations_counted = false;
#else
constexpr bool allocations_counted = true;

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);

extern "C" void* malloc(size_t n) {
  if (in_run) run_allocations += 1;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
  if (in_run) run_allocations += 1;
  return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, size_t n) {
  if (in_run) run_allocations += 1;
  return __libc_realloc(p, n);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t n) {
  if (in_run) run_allocations += 1;
  *out = __libc_memalign(alignment, n);
  return *out != nullptr ? 0 : 12;
}
#endif

namespace {

bool read_midi(const char* path, double rate, std::vector<MidiEvent>& events) {
  smf_t* smf = smf_load(path);
  if (smf == nullptr) return false;
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    if (e->midi_buffer_length == 0 || e->midi_buffer[0] == 0xFF) continue;
    events.push_back({std::llround(e->time_seconds * rate),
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

bool write_floats(const char* path, const std::vector<float>& samples) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::fwrite(samples.data(), sizeof(float), samples.size(), f);
  return std::fclose(f) == 0;
}

// One instance and what it plays.
struct Played {
  LilvInstance* instance = nullptr;
  std::vector<MidiEvent> events;
  std::vector<float> values;  // the control ports
  float latency = -1.0f;
  std::vector<float> left;
  std::vector<float> right;
  alignas(16) uint8_t atom_buffer[1 << 16];
  LV2_Atom_Forge forge;
  size_t next_event = 0;
  uint32_t cycling = 1;
  int64_t at = 0;
  std::vector<float> out;
};

// One host block of an instance: its events, run(), the output kept.
void play_block(Played& p, uint32_t block, int64_t total, LV2_URID midi_event) {
  uint32_t n = block != 0 ? block : p.cycling;
  if (block == 0) p.cycling = p.cycling == most_block ? 1 : p.cycling + 1;
  if (static_cast<int64_t>(n) > total - p.at) n = static_cast<uint32_t>(total - p.at);
  lv2_atom_forge_set_buffer(&p.forge, p.atom_buffer, sizeof p.atom_buffer);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_sequence_head(&p.forge, &frame, 0);
  while (p.next_event < p.events.size() && p.events[p.next_event].frame < p.at + n) {
    const MidiEvent& e = p.events[p.next_event++];
    const int64_t offset = e.frame < p.at ? 0 : e.frame - p.at;
    lv2_atom_forge_frame_time(&p.forge, offset);
    lv2_atom_forge_atom(&p.forge, static_cast<uint32_t>(e.bytes.size()), midi_event);
    lv2_atom_forge_write(&p.forge, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
  }
  lv2_atom_forge_pop(&p.forge, &frame);
  in_run = true;
  lilv_instance_run(p.instance, n);
  in_run = false;
  for (uint32_t i = 0; i < n; ++i) {
    p.out.push_back(p.left[i]);
    p.out.push_back(p.right[i]);
  }
  p.at += n;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // libsoxr, which the plugin links, brings in libgomp, whose start takes a
  // block it keeps for the process: unloaded with the plugin, the block would
  // be counted as a leak of the plugin's. It stays loaded.
  dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
#endif
  if (argc < 4) {
    std::fprintf(stderr, "usage: mb-lv2-host BUNDLE URI MIDI[,MIDI...] OUT FRAMES BLOCK [OPTION...] | --rate R | --twice\n");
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
  if (std::strcmp(argv[3], "--ports") == 0) {
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* logarithmic = lilv_new_uri(world, "http://lv2plug.in/ns/ext/port-props#logarithmic");
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      if (!lilv_port_is_a(plugin, port, control) || !lilv_port_is_a(plugin, port, input)) continue;
      LilvNode* def = nullptr;
      LilvNode* low = nullptr;
      LilvNode* high = nullptr;
      lilv_port_get_range(plugin, port, &def, &low, &high);
      std::printf("%s %.9g %.9g %.9g", lilv_node_as_string(lilv_port_get_symbol(plugin, port)),
                  static_cast<double>(lilv_node_as_float(low)), static_cast<double>(lilv_node_as_float(high)),
                  static_cast<double>(lilv_node_as_float(def)));
      if (lilv_port_has_property(plugin, port, logarithmic)) std::printf(" logarithmic");
      LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
      LILV_FOREACH(scale_points, it, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, it);
        std::printf(" point %.9g %s", static_cast<double>(lilv_node_as_float(lilv_scale_point_get_value(point))),
                    lilv_node_as_string(lilv_scale_point_get_label(point)));
      }
      std::printf("\n");
      lilv_scale_points_free(points);
      lilv_node_free(def);
      lilv_node_free(low);
      lilv_node_free(high);
    }
    lilv_node_free(logarithmic);
    lilv_node_free(input);
    lilv_node_free(control);
    return finish(0);
  }
  if (argc < 7) return finish(2);
  double rate = 44100.0;
  bool threads = false;
  bool floats = false;
  bool count_allocations = false;
  std::vector<std::pair<std::string, float>> held;  // --set
  for (int a = 7; a < argc; ++a) {
    if (std::strcmp(argv[a], "--rate") == 0 && a + 1 < argc) {
      rate = std::atof(argv[++a]);
    } else if (std::strcmp(argv[a], "--threads") == 0) {
      threads = true;
    } else if (std::strcmp(argv[a], "--float") == 0) {
      floats = true;
    } else if (std::strcmp(argv[a], "--allocations") == 0) {
      count_allocations = true;
    } else if (std::strcmp(argv[a], "--set") == 0 && a + 1 < argc && std::strchr(argv[a + 1], '=') != nullptr) {
      const std::string setting = argv[++a];
      const size_t equals = setting.find('=');
      held.emplace_back(setting.substr(0, equals), std::strtof(setting.c_str() + equals + 1, nullptr));
    } else {
      std::fprintf(stderr, "mb-lv2-host: unknown option %s\n", argv[a]);
      return finish(2);
    }
  }
  std::vector<std::string> midi_files;
  for (std::string list = argv[3]; !list.empty();) {
    const size_t comma = list.find(',');
    midi_files.push_back(list.substr(0, comma));
    list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
  }
  const int64_t total = std::atoll(argv[5]);
  const uint32_t block = static_cast<uint32_t>(std::atol(argv[6]));

  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  std::vector<float> defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  for (const auto& [symbol, value] : held) {
    LilvNode* name = lilv_new_string(world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    if (port == nullptr) {
      std::fprintf(stderr, "mb-lv2-host: the plugin has no port %s\n", symbol.c_str());
      return finish(2);
    }
    defaults[lilv_port_get_index(plugin, port)] = value;
  }
  LilvNode* audio_class = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* atom_class = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode* control_class = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* input_class = lilv_new_uri(world, LV2_CORE__InputPort);
  std::vector<std::unique_ptr<Played>> played;
  int status = 0;
  for (const std::string& file : midi_files) {
    auto p = std::make_unique<Played>();
    if (!read_midi(file.c_str(), rate, p->events)) {
      std::fprintf(stderr, "mb-lv2-host: cannot read %s\n", file.c_str());
      status = 1;
      break;
    }
    p->instance = lilv_plugin_instantiate(plugin, rate, features);
    if (p->instance == nullptr) {
      std::fprintf(stderr, "mb-lv2-host: the plugin refused to start\n");
      status = 1;
      break;
    }
    p->values.assign(ports, 0.0f);
    p->left.assign(most_block, 0.0f);
    p->right.assign(most_block, 0.0f);
    p->out.reserve(static_cast<size_t>(total) * 2);
    int audio_seen = 0;
    for (uint32_t port_index = 0; port_index < ports; ++port_index) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, port_index);
      if (lilv_port_is_a(plugin, port, control_class)) {
        if (lilv_port_is_a(plugin, port, input_class)) {
          p->values[port_index] = defaults[port_index];
          lilv_instance_connect_port(p->instance, port_index, &p->values[port_index]);
        } else {
          lilv_instance_connect_port(p->instance, port_index, &p->latency);
        }
      } else if (lilv_port_is_a(plugin, port, audio_class)) {
        lilv_instance_connect_port(p->instance, port_index, audio_seen++ == 0 ? p->left.data() : p->right.data());
      } else if (lilv_port_is_a(plugin, port, atom_class)) {
        lilv_instance_connect_port(p->instance, port_index, p->atom_buffer);
      }
    }
    lv2_atom_forge_init(&p->forge, &map);
    lilv_instance_activate(p->instance);
    played.push_back(std::move(p));
  }
  const LV2_URID midi_event = host_map(nullptr, LV2_MIDI__MidiEvent);
  if (status == 0 && threads) {
    std::vector<std::thread> running;
    for (auto& p : played) {
      Played* one = p.get();
      running.emplace_back([one, block, total, midi_event] {
        while (one->at < total) play_block(*one, block, total, midi_event);
      });
    }
    for (std::thread& t : running) t.join();
  } else if (status == 0) {
    for (bool more = true; more;) {
      more = false;
      for (auto& p : played) {
        if (p->at >= total) continue;
        play_block(*p, block, total, midi_event);
        more = true;
      }
    }
  }
  for (size_t i = 0; status == 0 && i < played.size(); ++i) {
    Played& p = *played[i];
    if (i == 0) std::printf("latency %.0f\n", static_cast<double>(p.latency));
    const std::string name = i == 0 ? std::string(argv[4]) : std::string(argv[4]) + "." + std::to_string(i);
    bool written;
    if (floats) {
      written = write_floats(name.c_str(), p.out);
    } else {
      std::vector<int16_t> samples(p.out.size());
      for (size_t k = 0; k < p.out.size(); ++k) samples[k] = static_cast<int16_t>(std::lrintf(p.out[k] * 32768.0f));
      written = write_wav(name.c_str(), samples);
    }
    if (!written) {
      std::fprintf(stderr, "mb-lv2-host: cannot write %s\n", name.c_str());
      status = 1;
    }
  }
  if (count_allocations && allocations_counted) {
    std::printf("allocations in run: %lld\n", static_cast<long long>(run_allocations.load()));
  } else if (count_allocations) {
    std::printf("allocations in run: not counted\n");
  }
  for (auto& p : played) {
    if (p->instance == nullptr) continue;
    lilv_instance_deactivate(p->instance);
    lilv_instance_free(p->instance);
  }
  lilv_node_free(audio_class);
  lilv_node_free(atom_class);
  lilv_node_free(control_class);
  lilv_node_free(input_class);
  return finish(status);
}
