// Writes the plugin's description (mornbrake.ttl) from the settings'
// table, so that the control ports are the settings the plugin runs (the
// times and frequencies logarithmic from the floors of port_scale.h):
//   mb-lv2-ttl OUT.ttl
#include <cstdio>
#include <cstdlib>
#include <string>

#include "port_scale.h"
#include "song/song_midi.h"

namespace {

// The shortest decimal with a point that reads back as the same float
// (0.0001, not 9.99999975e-05); a number it cannot hold in 12 places, as a
// double's 9 digits.
std::string ttl_number(float value) {
  // The fallback is written first and stays only if the loop finds no match. Nine significant
  // digits are enough for any finite float to read back unchanged.
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  // Fewest places first, so the first match is the shortest: 0.25 fails as "0" and "0.2" and stops
  // at "0.25". The longest result, a sign, 39 digits, the point and 12 places, still fits the 64
  // bytes.
  for (int places = 0; places <= 12; ++places) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.*f", places, static_cast<double>(value));
    // The comparison is made as float, not double, so 0.1f matches at "0.1" although its double
    // value has more digits.
    if (std::strtof(fixed, nullptr) == value) {
      std::snprintf(text, sizeof text, "%s", fixed);
      break;
    }
  }
  std::string s = text;
  // Turtle reads a bare "8000" as an integer, so a whole value gets a point and becomes "8000.0".
  // Text with an exponent is left alone, since a suffix after it would not be a number.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// A setting's name without what its parentheses add ("Filter cutoff (Hz)":
// "Filter cutoff"), so that hosts show it whole; the rest goes to its
// comment and its unit.
std::string ttl_short_name(const char* name) {
  const std::string full = name;
  // The space is part of the search, so the shortened name has no trailing blank.
  const size_t open = full.find(" (");
  return open == std::string::npos ? full : full.substr(0, open);
}

// The text inside the parentheses that ttl_short_name cuts off, or an empty string if there are
// none or the name does not end with one. For "Filter cutoff (Hz)" open is 13 and the size 18, so
// 2 characters from position 15 are taken: "Hz".
std::string ttl_detail(const char* name) {
  const std::string full = name;
  const size_t open = full.find(" (");
  if (open == std::string::npos || full.back() != ')') return {};
  return full.substr(open + 2, full.size() - open - 3);
}

}  // namespace

// Exit status 2 is a wrong call, 1 a file that cannot be opened or closed properly, 0 success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mb-lv2-ttl OUT.ttl\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // This text is itself the format string, so a percent sign added to it would have to be doubled.
  // The version macros must be string literals to be joined in. The port list is left open after
  // its third entry; each later port brings its own leading comma.
  std::fprintf(out,
               "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
               "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
               "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
               "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
               "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
               "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
               "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
               "\n"
               // The maintainer belongs to the project; hosts find it through lv2:project.
               "<urn:mornbrake:project>\n"
               "  a doap:Project ;\n"
               "  doap:name \"mornbrake\" ;\n"
               "  doap:license <http://opensource.org/licenses/MIT> ;\n"
               "  doap:maintainer [ a foaf:Person ; foaf:name \"The mornbrake developers\" ] .\n"
               "\n"
               "<urn:mornbrake:synth>\n"
               "  a lv2:Plugin, lv2:InstrumentPlugin ;\n"
               "  lv2:project <urn:mornbrake:project> ;\n"
               "  doap:name \"mornbrake synthesizer\" ;\n"
               "  doap:license <http://opensource.org/licenses/MIT> ;\n"
               "  lv2:minorVersion " MB_VERSION_MINOR " ;\n"
               "  lv2:microVersion " MB_VERSION_PATCH " ;\n"
               "  rdfs:comment \"The synthesizer of the demo mornbrake: one monophonic voice (last note wins), "
               "the drums on MIDI channel 10, settings as controls and MIDI controllers. The synthesizer runs at 44100 Hz; at another host rate its "
               "output is resampled, and the delay that adds is reported on the latency port.\" ;\n"
               "  lv2:requiredFeature urid:map ;\n"
               "  lv2:optionalFeature log:log, lv2:hardRTCapable ;\n"
               "  lv2:port [\n"
               "    a lv2:InputPort, atom:AtomPort ;\n"
               "    atom:bufferType atom:Sequence ;\n"
               "    atom:supports midi:MidiEvent ;\n"
               "    lv2:designation lv2:control ;\n"
               "    lv2:index 0 ;\n"
               "    lv2:symbol \"midi_in\" ;\n"
               "    lv2:name \"MIDI in\"\n"
               "  ] , [\n"
               "    a lv2:OutputPort, lv2:AudioPort ;\n"
               "    lv2:index 1 ;\n"
               "    lv2:symbol \"left_out\" ;\n"
               "    lv2:name \"Left\"\n"
               "  ] , [\n"
               "    a lv2:OutputPort, lv2:AudioPort ;\n"
               "    lv2:index 2 ;\n"
               "    lv2:symbol \"right_out\" ;\n"
               "    lv2:name \"Right\"\n"
               "  ]");
  // Ports 0 to 2 are taken above, and lv2/plugin.cpp counts its controls from 3 as well.
  int index = 3;
  for (int32_t i = 0; i < midi_setting_count; ++i) {
    const MidiSetting& s = midi_settings[i];
    // A setting without a symbol uses up no index. plugin_instantiate skips the same entries in
    // the same table order, which keeps both sides' port numbers equal; it takes at most 32
    // controls, so the table must not offer more.
    if (s.symbol == nullptr) continue;
    std::fprintf(out, " , [\n    a lv2:InputPort, lv2:ControlPort ;\n    lv2:index %d ;\n", index++);
    const std::string detail = ttl_detail(s.name);
    std::fprintf(out, "    lv2:symbol \"%s\" ;\n    lv2:name \"%s\" ;\n", s.symbol, ttl_short_name(s.name).c_str());
    // With a detail the comment starts "Hz; MIDI controller", without one just "MIDI controller".
    std::fprintf(out, "    rdfs:comment \"%s%sMIDI controller %d\" ;\n", detail.c_str(), detail.empty() ? "" : "; ",
                 s.controller);
    // Only the start has to match, so further words may follow the unit. Seconds need the whole
    // detail to be "s", or any word beginning with that letter would count.
    if (detail.rfind("Hz", 0) == 0) std::fprintf(out, "    units:unit units:hz ;\n");
    if (detail == "s") std::fprintf(out, "    units:unit units:s ;\n");
    // These settings travel as one byte, to which plugin_apply_control rounds the port's value, so
    // the port is declared as whole numbers.
    if (s.curve == midi_curve_byte) {
      std::fprintf(out, "    lv2:default %d ;\n    lv2:minimum %d ;\n    lv2:maximum %d ;\n",
                   static_cast<int>(s.preset), static_cast<int>(s.low), static_cast<int>(s.high));
      std::fprintf(out, "    lv2:portProperty lv2:integer, lv2:enumeration ;\n");
      // Status 0x02 gets the waveform names and every other byte setting the filter names, always
      // for the values 0 to 2. A new byte setting with other choices needs its own labels here.
      const bool table = s.status == 0x02;
      const char* const labels[3] = {table ? "sine" : "low-pass", table ? "saw" : "high-pass",
                                     table ? "square" : "band-pass"};
      for (int v = 0; v < 3; ++v) {
        std::fprintf(out, "    lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %d ]%s\n", labels[v], v,
                     v == 2 ? "" : " ;");
      }
    } else if (const PortScale* scale = port_scale_for(s)) {
      // Logarithmic from its floor, which the plugin plays as 0 and which
      // carries that label.
      const float preset = s.preset > scale->floor ? s.preset : scale->floor;
      // A logarithmic range cannot reach zero, so the minimum is the scale's floor and not the
      // table's low. A preset of 0 is raised to that floor too, which keeps the default inside the
      // range.
      std::fprintf(out, "    lv2:default %s ;\n    lv2:minimum %s ;\n    lv2:maximum %s ;\n",
                   ttl_number(preset).c_str(), ttl_number(scale->floor).c_str(), ttl_number(s.high).c_str());
      std::fprintf(out, "    lv2:portProperty pprops:logarithmic ;\n");
      // The value is formatted from the same floor as the minimum, so the label sits exactly at
      // the bottom of the range.
      std::fprintf(out, "    lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %s ]\n", scale->zero_label,
                   ttl_number(scale->floor).c_str());
    } else {
      // No semicolon after the maximum: in this branch it is the port's last property.
      std::fprintf(out, "    lv2:default %s ;\n    lv2:minimum %s ;\n    lv2:maximum %s\n",
                   ttl_number(s.preset).c_str(), ttl_number(s.low).c_str(), ttl_number(s.high).c_str());
    }
    std::fprintf(out, "  ]");
  }
  // After the settings, so that the ports of the settings keep their indices.
  std::fprintf(out,
               " , [\n    a lv2:OutputPort, lv2:ControlPort ;\n    lv2:index %d ;\n"
               "    lv2:symbol \"latency\" ;\n    lv2:name \"Latency\" ;\n"
               "    lv2:designation lv2:latency ;\n    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
               "    lv2:minimum 0 ;\n    lv2:maximum 16384 ;\n"
               "    rdfs:comment \"Host frames the output is delayed by the resampling (0 at 44100 Hz)\"\n  ]",
               index++);
  // The full stop ends the statement about the plugin, which the ports' commas have kept open
  // since the first block.
  std::fprintf(out, " .\n");
  // fclose writes out what is still buffered, so a failure at that point, such as a full disk,
  // reaches the caller as status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
