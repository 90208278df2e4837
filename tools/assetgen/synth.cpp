// synth.cpp -- oscillators with attack/release envelopes, pitch sweeps, notes and drums.
#include "synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace assetgen {

namespace {

// Builds sound by adding tones into a float sample buffer at RATE samples per second. AddTone
// renders one enveloped oscillator, with an optional pitch sweep. AddSequence and AddDrums turn
// text into timed AddTone calls, and Normalise scales the finished mix. g_noise holds the state of
// a xorshift generator, so each noise sample depends on every noise call made before it.
uint32_t g_noise = 0x12345678u;

double NoiseSample() {
  g_noise ^= g_noise << 13;
  g_noise ^= g_noise >> 17;
  g_noise ^= g_noise << 5;
  // The low 16 bits map onto [-1, 1).
  return (g_noise & 0xFFFF) / 32768.0 - 1.0;
}

double Oscillator(Wave w, double phase) {
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Square50: return p < 0.5 ? 1.0 : -1.0;
    case Wave::Square25: return p < 0.25 ? 1.0 : -1.0;
    case Wave::Square12: return p < 0.125 ? 1.0 : -1.0;
    case Wave::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case Wave::Sine: return std::sin(2.0 * M_PI * p);
    case Wave::Noise: return NoiseSample();
  }
  return 0.0;
}

int ParseNote(const std::string& s) {
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  // Note letters must be lowercase a-g. c4 gives 12*5+0 = 60, and a4 gives 69, which MidiToHz
  // turns into 440 Hz.
  int n = kSemis[s[0] - 'a'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#') { ++n; ++i; }
  else if (i < s.size() && s[i] == 'b') { --n; ++i; }
  int octave = std::atoi(s.c_str() + i);
  return 12 * (octave + 1) + n;
}

}  // namespace

double MidiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

void AddTone(std::vector<float>& buf, size_t at, const Tone& t, bool wrap) {
  size_t n = size_t(t.seconds * RATE);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    size_t pos = at + i;
    if (pos >= buf.size()) {
      if (!wrap || buf.empty()) break;
      pos %= buf.size();
    }
    double time = double(i) / RATE;
    // The sweep is exponential: a kick sweeping from 150 to 45 Hz over 0.14 s is at 150*sqrt(0.3),
    // about 82 Hz, at the halfway point.
    double f = t.freqEnd > 0 ? t.freq * std::pow(t.freqEnd / t.freq, time / t.seconds) : t.freq;
    if (t.vibrato > 0 && time > 0.08) f *= std::pow(2.0, t.vibrato * std::sin(2 * M_PI * 6 * time) / 12.0);
    // Phase is accumulated rather than computed from time, so a changing frequency does not make
    // the wave jump.
    phase += f / RATE;
    double env = 1.0;
    if (time < t.attack) env = time / t.attack;
    double left = t.seconds - time;
    if (left < t.release) env *= left / t.release;
    // Samples are added, so the tone mixes with whatever the buffer already holds.
    buf[pos] += float(Oscillator(t.wave, phase) * env * t.volume);
  }
}

int AddSequence(std::vector<float>& buf, const std::string& notes, double sixteenth, Tone voice, bool wrap) {
  std::istringstream in(notes);
  std::string token;
  int at = 0;
  while (in >> token) {
    size_t colon = token.find(':');
    int len = colon == std::string::npos ? 1 : std::atoi(token.c_str() + colon + 1);
    std::string name = token.substr(0, colon);
    if (name != "-") {
      Tone t = voice;
      t.freq = MidiToHz(ParseNote(name));
      // Each note sounds for 95% of its length, leaving a short gap before the next one.
      t.seconds = len * sixteenth * 0.95;
      AddTone(buf, size_t(at * sixteenth * RATE), t, wrap);
    }
    at += len;
  }
  return at;
}

void AddDrums(std::vector<float>& buf, const std::string& pattern, double sixteenth, double volume, bool wrap) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    size_t at = size_t(double(i) * sixteenth * RATE);
    Tone t;
    switch (pattern[i]) {
      case 'k':
        t = {Wave::Sine, 150, 45, 0.14, volume * 1.6, 0.001, 0.08, 0};
        break;
      case 's':
        t = {Wave::Noise, 1, 0, 0.12, volume * 0.8, 0.001, 0.1, 0};
        break;
      case 'h':
        t = {Wave::Noise, 1, 0, 0.03, volume * 0.35, 0.001, 0.025, 0};
        break;
      default:
        continue;
    }
    AddTone(buf, at, t, wrap);
  }
}

void Normalise(std::vector<float>& buf, double peak) {
  float m = 0.0f;
  for (float s : buf) m = std::max(m, std::fabs(s));
  // A silent buffer is left unchanged instead of being divided by zero.
  if (m <= 0.0f) return;
  float k = float(peak / m);
  for (float& s : buf) s *= k;
}

}  // namespace assetgen
