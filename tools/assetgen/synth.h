// synth.h -- a small tone synthesiser and note sequencer for the game's sounds and tunes.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

inline constexpr int RATE = 22050;  // every sound is mono, 16-bit, 22050 Hz

enum class Wave { Square50, Square25, Square12, Triangle, Sine, Noise };

struct Tone {
  Wave wave = Wave::Square50;
  double freq = 440.0, freqEnd = 0.0;  // freqEnd 0: no sweep
  double seconds = 0.1;
  double volume = 0.3;
  double attack = 0.005, release = 0.05;  // release is part of seconds
  double vibrato = 0.0;                   // depth in semitones, at 6 Hz
};

// Adds a tone into buf from sample `at`; samples past the end wrap to the start when `wrap`.
void AddTone(std::vector<float>& buf, size_t at, const Tone& t, bool wrap = false);

double MidiToHz(int note);

// A sequence of notes: "NOTE:LEN ..." where NOTE is like c4, f#5, bb3 or '-' for a rest and LEN is in
// sixteenths. Adds it with the instrument `voice` (its freq and seconds are replaced per note).
// Returns the length in sixteenths.
int AddSequence(std::vector<float>& buf, const std::string& notes, double sixteenth, Tone voice, bool wrap);

// A drum line: one character per sixteenth: k kick, s snare, h hat, '.' nothing.
void AddDrums(std::vector<float>& buf, const std::string& pattern, double sixteenth, double volume, bool wrap);

// Scales the buffer so its peak is `peak` (0..1).
void Normalise(std::vector<float>& buf, double peak);

}  // namespace assetgen
