// bare_sdl_window.cpp -- the start-up bench's floor: SDL2 alone with video, audio and joystick started, one
// 512x384 window presented once through its surface (no OpenGL, as the game's software mode); it prints the
// milliseconds from the exec stamp it is given to that present and its CPU time, then each step's end.
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int64_t ClockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_sdl_window EXEC_MONOTONIC_NS\n");
    return 2;
  }
  int64_t exec_ns = std::strtoll(argv[1], nullptr, 10);
  int64_t main_ns = ClockNs(CLOCK_MONOTONIC);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the surface itself, as the game's software mode
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "bare_sdl_window: SDL did not start: %s\n", SDL_GetError());
    return 1;
  }
  int64_t started_ns = ClockNs(CLOCK_MONOTONIC);
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Silence;
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio != 0) SDL_PauseAudioDevice(audio, 0);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512, 384, 0);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "bare_sdl_window: no window surface: %s\n", SDL_GetError());
    return 1;
  }
  int64_t window_ns = ClockNs(CLOCK_MONOTONIC);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x40, 0x80));
  SDL_UpdateWindowSurface(window);
  int64_t presented_ns = ClockNs(CLOCK_MONOTONIC);
  auto since_exec = [exec_ns](int64_t ns) { return static_cast<double>(ns - exec_ns) * 1e-6; };
  std::printf("%.3f %.3f\n", since_exec(presented_ns), static_cast<double>(ClockNs(CLOCK_PROCESS_CPUTIME_ID)) * 1e-6);
  std::printf("%.3f exec to main (libraries, static data)\n", since_exec(main_ns));
  std::printf("%.3f SDL start (video, audio, joystick)\n", since_exec(started_ns));
  std::printf("%.3f audio device, window and its surface\n", since_exec(window_ns));
  std::printf("%.3f first present\n", since_exec(presented_ns));
  std::fflush(stdout);
  _exit(0);  // as the game's measured start leaves: no tear-down timed
}
