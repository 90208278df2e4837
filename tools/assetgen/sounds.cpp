// sounds.cpp -- the effects and the composed tunes (melodies written here, bass and chords derived).
#include "sounds.h"

#include <sstream>
#include <string>

#include "synth.h"

namespace assetgen {

namespace {

// Zero-filled, with seconds*RATE truncated to a whole sample count.
std::vector<float> Buffer(double seconds) { return std::vector<float>(size_t(seconds * RATE), 0.0f); }

// Chord symbols: root letter, optional '#'/'b', optional 'm' (minor). Returns the root's MIDI note in
// octave 3 and whether it is minor.
void ParseChord(const std::string& c, int& root, bool& minor) {
  // Semitone offsets from C for the letters A to G, so the first character must be an uppercase A
  // to G. 48 is MIDI C3. "F#m" gives 48+5+1 = 54 and stays, while "G" gives 55, above 54, and
  // drops to 43.
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};
  root = 48 + kSemis[c[0] - 'A'];
  size_t i = 1;
  if (i < c.size() && c[i] == '#') { ++root; ++i; }
  else if (i < c.size() && c[i] == 'b') { --root; ++i; }
  minor = i < c.size() && c[i] == 'm';
  if (root > 54) root -= 12;  // keep the bass low
}

std::string NoteName(int midi) {
  static const char* kNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  // MIDI 60 gives "c4", because the octave is midi/12-1. Only sharp spellings are produced.
  return std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1);
}

// One chord per half bar ("C", "Am"...): a walking root-fifth bass and an arpeggio above it.
void ChordParts(const std::vector<std::string>& halves, std::string& bass, std::string& arp, bool busyBass) {
  std::ostringstream b, a;
  for (const std::string& h : halves) {
    int root;
    bool minor;
    ParseChord(h, root, minor);
    int third = root + (minor ? 3 : 4), fifth = root + 7;
    if (busyBass) {
      b << NoteName(root - 12) << ":2 " << NoteName(root) << ":2 " << NoteName(root - 12) << ":2 "
        << NoteName(fifth - 12) << ":2 ";
    } else {
      b << NoteName(root - 12) << ":4 " << NoteName(fifth - 12) << ":4 ";
    }
    a << NoteName(root + 12) << ":2 " << NoteName(third + 12) << ":2 " << NoteName(fifth + 12) << ":2 "
      << NoteName(third + 12) << ":2 ";
  }
  bass = b.str();
  arp = a.str();
}

std::vector<std::string> Halves(const std::string& bars) {
  // "C Am F|G ..." : a bar with one chord gets it twice, "Dm/G" splits a bar.
  std::vector<std::string> out;
  std::istringstream in(bars);
  std::string bar;
  // Tokens are split on whitespace; a slash splits a bar into halves, so "Dm/G" yields "Dm" then
  // "G".
  while (in >> bar) {
    size_t slash = bar.find('/');
    if (slash == std::string::npos) {
      out.push_back(bar);
      out.push_back(bar);
    } else {
      out.push_back(bar.substr(0, slash));
      out.push_back(bar.substr(slash + 1));
    }
  }
  return out;
}

struct Song {
  double bpm;
  std::string melody, chords, drumBar;
  Wave lead;
  double leadVibrato;
  bool busyBass;
};

std::vector<float> RenderLoop(const Song& s) {
  // One sixteenth in seconds: 144 bpm gives 60/144/4, about 0.104 s.
  const double sixteenth = 60.0 / s.bpm / 4.0;
  std::vector<std::string> halves = Halves(s.chords);
  // The loop's length comes from the chords, at 8 sixteenths per half. Sixteen bars give 32 halves
  // and 256 sixteenths, about 26.7 s at 144 bpm.
  const int sixteenths = int(halves.size()) * 8;
  std::vector<float> buf(size_t(sixteenths * sixteenth * RATE), 0.0f);
  std::string bass, arp;
  ChordParts(halves, bass, arp, s.busyBass);
  Tone lead{s.lead, 0, 0, 0, 0.30, 0.01, 0.04, s.leadVibrato};
  Tone bassVoice{Wave::Triangle, 0, 0, 0, 0.42, 0.005, 0.03, 0};
  Tone arpVoice{Wave::Square12, 0, 0, 0, 0.07, 0.003, 0.05, 0};
  AddSequence(buf, s.melody, sixteenth, lead, true);
  AddSequence(buf, bass, sixteenth, bassVoice, true);
  AddSequence(buf, arp, sixteenth, arpVoice, true);
  std::string drums;
  // The drum bar is repeated once per bar, which is once for every two halves.
  for (size_t i = 0; i < halves.size() / 2; ++i) drums += s.drumBar;
  AddDrums(buf, drums, sixteenth, 0.22, true);
  // Normalise runs last, after every voice has been added.
  Normalise(buf, 0.8);
  return buf;
}

std::vector<float> RenderJingle(double bpm, const std::string& melody, const std::string& bass, double tail,
                                Wave wave) {
  const double sixteenth = 60.0 / bpm / 4.0;
  std::vector<float> buf = Buffer(0.0);
  int len = 0;
  {
    std::vector<float> probe;
    // A dry run into an empty buffer only measures the melody's length in sixteenths. That length
    // sizes the real buffer, with tail seconds added on.
    len = AddSequence(probe, melody, sixteenth, Tone{}, false);
  }
  // For the start jingle, 24 sixteenths of 0.1 s at 150 bpm plus a 0.2 s tail give 2.6 s.
  buf.assign(size_t((len * sixteenth + tail) * RATE), 0.0f);
  AddSequence(buf, melody, sixteenth, Tone{wave, 0, 0, 0, 0.32, 0.005, 0.06, 0.2}, false);
  AddSequence(buf, bass, sixteenth, Tone{Wave::Triangle, 0, 0, 0, 0.4, 0.005, 0.05, 0}, false);
  Normalise(buf, 0.8);
  return buf;
}

}  // namespace

std::vector<float> MakeJumpSound() {
  auto b = Buffer(0.16);
  AddTone(b, 0, Tone{Wave::Square25, 320, 980, 0.16, 0.5, 0.002, 0.06, 0});
  return b;
}

std::vector<float> MakePlayerHitSound() {
  auto b = Buffer(0.55);
  AddTone(b, 0, Tone{Wave::Square50, 900, 90, 0.5, 0.45, 0.002, 0.15, 0});
  AddTone(b, 0, Tone{Wave::Noise, 1, 0, 0.2, 0.3, 0.001, 0.15, 0});
  return b;
}

std::vector<float> MakeKickSound() {
  auto b = Buffer(0.18);
  AddTone(b, 0, Tone{Wave::Noise, 1, 0, 0.16, 0.45, 0.01, 0.12, 0});
  AddTone(b, 0, Tone{Wave::Square25, 1400, 380, 0.14, 0.25, 0.002, 0.08, 0});
  return b;
}

std::vector<float> MakeKnockoutSound() {
  auto b = Buffer(0.3);
  AddTone(b, 0, Tone{Wave::Triangle, 180, 50, 0.22, 0.8, 0.001, 0.1, 0});
  // The second tone starts 0.02 s into the buffer, counted in samples.
  AddTone(b, size_t(0.02 * RATE), Tone{Wave::Square25, 1320, 0, 0.22, 0.2, 0.002, 0.18, 0});
  return b;
}

std::vector<float> MakeItemSound() {
  auto b = Buffer(0.2);
  for (int i = 0; i < 3; ++i)
    AddTone(b, size_t(i * 0.055 * RATE), Tone{Wave::Sine, 500.0 + 150 * i, 1300.0 + 200 * i, 0.06, 0.6, 0.002, 0.02, 0});
  return b;
}

std::vector<float> MakeCountSound() {
  auto b = Buffer(0.1);
  AddTone(b, 0, Tone{Wave::Square25, 1760, 0, 0.05, 0.35, 0.001, 0.02, 0});
  return b;
}

std::vector<float> MakeStartJingle() {
  return RenderJingle(150, "g4:2 c5:2 e5:2 g5:2 c6:4 -:2 g5:2 c6:8",
                      "c3:4 e3:4 g3:4 e3:2 g3:2 c3:8", 0.2, Wave::Square25);
}

std::vector<float> MakeClearJingle() {
  return RenderJingle(160, "c5:2 e5:2 g5:2 c6:2 e6:2 g6:2 e6:2 c6:2 d6:2 f6:2 a6:4 g6:12",
                      "c3:4 g3:4 c3:4 e3:4 f3:4 d3:4 g3:4 c3:8", 0.2, Wave::Square50);
}

std::vector<float> MakeGameOverJingle() {
  return RenderJingle(100, "g4:3 f#4:3 f4:3 e4:8 c4:10", "c3:9 b2:8 c2:10", 0.3, Wave::Triangle);
}

std::vector<float> MakeHappyLoop() {
  Song s;
  s.bpm = 144;
  s.lead = Wave::Square25;
  s.leadVibrato = 0.15;
  s.busyBass = false;
  s.drumBar = "k.h.s.h.k.h.s.hh";
  // Sixteen bars; "Dm/G" splits the seventh bar, so there are still 32 halves.
  s.chords = "C Am F G C Am Dm/G C F G Em Am F G C C";
  s.melody =
      "e5:2 g5:2 c6:4 g5:2 e5:2 g5:4 "
      "a5:2 g5:2 e5:2 c5:2 e5:4 -:4 "
      "f5:2 a5:2 c6:2 a5:2 g5:2 f5:2 e5:4 "
      "d5:4 g5:4 b5:4 d6:4 "
      "e5:2 g5:2 c6:4 d6:2 c6:2 g5:4 "
      "a5:2 c6:2 e6:4 d6:2 c6:2 a5:4 "
      "f5:2 a5:2 d6:4 b5:2 g5:2 d5:4 "
      "c6:8 -:4 g5:2 e5:2 "
      "a5:4 c6:4 f6:6 e6:2 "
      "d6:4 b5:4 g5:6 a5:2 "
      "b5:4 g5:4 e5:6 g5:2 "
      "a5:4 c6:4 e6:8 "
      "f6:2 e6:2 d6:2 c6:2 a5:4 c6:4 "
      "b5:2 c6:2 d6:4 g5:4 b5:4 "
      "c6:4 e6:4 g6:4 e6:4 "
      "c6:8 -:8";
  return RenderLoop(s);
}

std::vector<float> MakeMysteriousLoop() {
  Song s;
  s.bpm = 112;
  s.lead = Wave::Triangle;
  s.leadVibrato = 0.3;
  s.busyBass = false;
  s.drumBar = "k.......s.....h.";
  // Sixteen one-chord bars, each sounding for both of its halves.
  s.chords = "Am Am F E Am Dm E E Dm Am Bb E Dm Am E Am";
  s.melody =
      "a4:6 c5:2 e5:4 d#5:4 "
      "e5:4 d5:2 c5:2 b4:8 "
      "a4:6 c5:2 f5:4 e5:4 "
      "g#4:8 b4:4 e5:4 "
      "a5:6 g5:2 e5:4 c5:4 "
      "d5:4 f5:4 a5:4 g#5:4 "
      "b5:6 a5:2 g#5:4 e5:4 "
      "e5:8 -:8 "
      "f5:4 e5:4 d5:4 a4:4 "
      "c5:4 b4:4 a4:8 "
      "bb4:4 d5:4 f5:4 d5:4 "
      "e5:4 g#5:4 b5:8 "
      "a5:4 f5:4 d5:4 f5:4 "
      "e5:4 c5:4 a4:8 "
      "b4:4 d5:2 c5:2 b4:4 g#4:4 "
      "a4:12 -:4";
  return RenderLoop(s);
}

std::vector<float> MakeFierceLoop() {
  Song s;
  s.bpm = 168;
  s.lead = Wave::Square50;
  s.leadVibrato = 0.1;
  // A busy bass plays four notes in each half bar instead of two, matching this loop's faster
  // tempo.
  s.busyBass = true;
  s.drumBar = "k.h.s.h.k.k.s.h.";
  s.chords = "Em Em C D Em Em C B Am Em C D Am B Em Em";
  s.melody =
      "e5:2 e5:2 g5:2 e5:2 a5:2 g5:2 e5:2 d5:2 "
      "e5:4 b4:4 d5:4 e5:4 "
      "g5:2 g5:2 e5:2 g5:2 c6:4 b5:4 "
      "a5:2 f#5:2 d5:2 f#5:2 a5:4 d6:4 "
      "e6:4 d6:2 b5:2 g5:4 b5:4 "
      "e5:2 f#5:2 g5:2 a5:2 b5:8 "
      "c6:4 b5:2 a5:2 g5:4 e5:4 "
      "d#5:4 f#5:4 b5:8 "
      "a5:2 c6:2 e6:4 d6:2 c6:2 a5:4 "
      "b5:2 g5:2 e5:4 g5:2 b5:2 e6:4 "
      "e6:4 d6:2 c6:2 g5:4 c6:4 "
      "d6:4 c6:2 a5:2 f#5:4 a5:4 "
      "c6:2 b5:2 a5:2 e5:2 a5:4 c6:4 "
      "b5:2 a5:2 f#5:2 d#5:2 f#5:4 b5:4 "
      "e6:8 b5:4 g5:4 "
      "e5:8 -:8";
  return RenderLoop(s);
}

}  // namespace assetgen
