// softrender_bench.cpp -- the software renderer against pixman and SDL2 on the same pixel buffers.
// Prints megapixels per second of each library and the ratio engine / peer for every operation and size.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/softrender/render_settings.h"
#include "engine/image/memimg.h"
#include "engine/image/render_tables.h"
#include "engine/softrender/softrender.h"

namespace {

using namespace tervalo;

constexpr int kScreenW = 512;
constexpr int kScreenH = 384;

// One software image with pixman and SDL views on the same pixels.
struct Surface {
  MEMIMG img{};
  pixman_image_t* pix = nullptr;
  SDL_Surface* sdl = nullptr;
  // Per-pixel alpha images get no pixman or SDL view (`pix` and `sdl` stay null), so only the
  // engine draws them; the peers draw the ArgbSurface copies. The views take the engine's own
  // pitch, so all three share the pixels row for row.
  Surface(int w, int h, bool wide, bool alpha) {
    int format = wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565;
    CreateMemImg(&img, w, h, -1, 0, format, 0, alpha ? 1 : 0, 0, nullptr);
    int pitch = img.body->pitch;
    if (!alpha) {
      pix = pixman_image_create_bits(wide ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5, w, h,
                                     reinterpret_cast<uint32_t*>(img.pixels), pitch);
      sdl = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels, w, h, wide ? 32 : 16, pitch,
                                               wide ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565);
    }
  }
  ~Surface() {
    if (pix) pixman_image_unref(pix);
    if (sdl) SDL_FreeSurface(sdl);
    ReleaseMemImg(&img);
  }
  // The pitch is in bytes; `y` is widened before the multiply.
  uint8_t* row(int y) { return img.pixels + static_cast<ptrdiff_t>(y) * img.body->pitch; }
};

// An ARGB8888 image for the peers' alpha and colour-key equivalents.
struct ArgbSurface {
  std::vector<uint32_t> pixels;
  pixman_image_t* pix;
  SDL_Surface* sdl;
  // Rows are packed at exactly `w * 4` bytes, so pixel (x, y) is at index `y * w + x`.
  ArgbSurface(int w, int h) : pixels(static_cast<size_t>(w) * h) {
    pix = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  }
  ~ArgbSurface() {
    pixman_image_unref(pix);
    SDL_FreeSurface(sdl);
  }
};

// Where a sprite's transparent pixels lie: scattered one by one (dithered art), or in runs around a disc that
// covers about 70% of the sprite (the usual shape).
enum class KeyShape { kScattered, kDisc };

bool IsKeyPixel(KeyShape shape, int x, int y, int w, int h) {
  // For example (0, 0) and (1, 1) are key pixels (0 and 10 are multiples of 5), while (1, 0) is
  // not.
  if (shape == KeyShape::kScattered) return ((x * 7 + y * 3) % 5) == 0;  // about a fifth of the sprite
  // An ellipse of area 0.7 w h: ((x - cx) / (w / 2))^2 + ((y - cy) / (h / 2))^2 <= 2.8 / pi.
  double u = (x + 0.5 - w / 2.0) / (w / 2.0), v = (y + 0.5 - h / 2.0) / (h / 2.0);
  // Pixel centres are mapped to -1..1 on each axis; the radius squared, 2.8 / pi, is about 0.89,
  // so the ellipse fits inside the sprite and the roughly 30% of pixels outside it are the key.
  return u * u + v * v > 2.8 / 3.14159265358979;
}

// A sprite in every form the libraries take: the engine's, its alpha form, and ARGB for the peers.
struct Sprite {
  std::unique_ptr<Surface> plain;   // colour key 0 marks transparent pixels
  std::unique_ptr<Surface> alpha;   // the engine's per-pixel alpha form
  std::unique_ptr<ArgbSurface> argb_key;    // alpha 0 where the key is, else 255
  std::unique_ptr<ArgbSurface> argb_alpha;  // the same alpha as the engine's alpha form
  int w, h;
  Sprite(int w_, int h_, bool wide, KeyShape shape) : w(w_), h(h_) {
    plain = std::make_unique<Surface>(w, h, wide, false);
    alpha = std::make_unique<Surface>(w, h, wide, true);
    argb_key = std::make_unique<ArgbSurface>(w, h);
    argb_alpha = std::make_unique<ArgbSurface>(w, h);
    // A fixed seed gives every sprite of one size and shape the same colours, run after run.
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t rgb = rng() & 0xFFFFFF;
        bool key = IsKeyPixel(shape, x, y, w, h);
        // Key pixels get alpha 0; the others get 128 where (x + y) is a multiple of 3, else 255.
        uint32_t a = key ? 0 : ((x + y) % 3 == 0 ? 128 : 255);
        if (wide) {
          // Setting the low bit keeps every drawn pixel off the key value 0, even when `rgb` is 0.
          reinterpret_cast<uint32_t*>(plain->row(y))[x] = key ? 0 : (rgb | 1);
          // The wide alpha form holds alpha in the top byte; the 16-bit one puts the 565 colour in
          // the low 16 bits and alpha above it.
          reinterpret_cast<uint32_t*>(alpha->row(y))[x] = rgb | a << 24;
        } else {
          // 8-8-8 to 5-6-5 keeps each channel's top bits: 0xFFFFFF becomes 0xFFFF, 0x808080
          // becomes 0x8410.
          uint32_t c = ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x7E0) | ((rgb >> 3) & 0x1F);
          reinterpret_cast<uint16_t*>(plain->row(y))[x] = static_cast<uint16_t>(key ? 0 : (c | 1));
          reinterpret_cast<uint32_t*>(alpha->row(y))[x] = c | a << 16;
        }
        argb_key->pixels[static_cast<size_t>(y) * w + x] = key ? 0 : (0xFF000000u | rgb);
        // pixman takes premultiplied colour; SDL reads the same bytes as straight alpha.
        argb_alpha->pixels[static_cast<size_t>(y) * w + x] = a << 24 | rgb;
      }
    }
    // SDL's view of the plain sprite treats 0 as its key, and the ARGB alpha copy blends, matching
    // what the engine does with these sources.
    SDL_SetColorKey(plain->sdl, SDL_TRUE, 0);
    SDL_SetSurfaceBlendMode(argb_alpha->sdl, SDL_BLENDMODE_BLEND);
    // SDL2's run-length mode: its own copies, encoded at their first blit.
    plain_rle = SDL_DuplicateSurface(plain->sdl);
    SDL_SetColorKey(plain_rle, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(plain_rle, 1);
    alpha_rle = SDL_DuplicateSurface(argb_alpha->sdl);
    SDL_SetSurfaceBlendMode(alpha_rle, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceRLE(alpha_rle, 1);
  }
  // The unique_ptr members free the rest; copying is deleted so that two Sprites never free the
  // same run-length copies.
  ~Sprite() {
    SDL_FreeSurface(plain_rle);
    SDL_FreeSurface(alpha_rle);
  }
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;
  SDL_Surface* plain_rle = nullptr;  // colour key, run-length encoded
  SDL_Surface* alpha_rle = nullptr;  // per-pixel alpha, run-length encoded
};

// One screen and its sources for one bit depth and sprite size; `half` is used only by the
// stretch.
struct Fixture {
  std::unique_ptr<Surface> screen;
  std::unique_ptr<Sprite> sprite;
  std::unique_ptr<Sprite> disc;   // the same size with its key pixels in runs around a disc
  std::unique_ptr<Surface> half;  // half-size source for the stretch
  bool wide;
  int size;  // sprite side, or 0 for the full screen
};

Fixture MakeFixture(bool wide, int size) {
  Fixture f;
  f.wide = wide;
  f.size = size;
  f.screen = std::make_unique<Surface>(kScreenW, kScreenH, wide, false);
  std::memset(f.screen->img.pixels, 0x40, static_cast<size_t>(f.screen->img.body->pitch) * kScreenH);
  // Size 0 makes the sprites the full 512 x 384 screen, with a 256 x 192 half source.
  int w = size ? size : kScreenW, h = size ? size : kScreenH;
  f.sprite = std::make_unique<Sprite>(w, h, wide, KeyShape::kScattered);
  f.disc = std::make_unique<Sprite>(w, h, wide, KeyShape::kDisc);
  f.half = std::make_unique<Surface>(w / 2, h / 2, wide, false);
  std::memset(f.half->img.pixels, 0x5A, static_cast<size_t>(f.half->img.body->pitch) * (h / 2));
  return f;
}

// The engine's draws read these global settings, so every engine operation sets its blend mode
// before drawing; the tint is white and the draw area is the whole screen.
void SetDraw(int mode, int param) {
  g_SoftRenderSettings.blend_mode = mode;
  g_SoftRenderSettings.blend_param = param;
  g_SoftRenderSettings.draw_tint = DRAW_TINT_WHITE;
  g_SoftRenderSettings.draw_area = RECT{0, 0, kScreenW, kScreenH};
}

using Op = std::function<void(Fixture&)>;

struct OpSet {
  std::string name;
  Op engine, pixman, sdl;  // an empty function: the library has no such operation
  // Defaulted, so operations listing only three functions have no run-length SDL entry.
  Op sdl_rle = Op();       // SDL2 with a run-length encoded source
};


// Sprites are drawn at 200 places an iteration, spread over the screen and aligned to nothing; the full-screen
// operations once at (0, 0).
constexpr int kPlaces = 200;
int g_at_x = 0, g_at_y = 0;

// Sprite places on the screen: with size 32 and i = 3, x = 7 + 291 % 472 = 298 and y = 5 + 183 %
// 346 = 188. The largest x is 478 and y 350, so a 32-pixel sprite still ends inside 512 x 384.
void PlaceSprite(const Fixture& f, int i) {
  g_at_x = 7 + (i * 97) % (kScreenW - f.size - 8);
  g_at_y = 5 + (i * 61) % (kScreenH - f.size - 6);
}

// Full-screen fixtures always draw at the origin, whatever the last place was.
int Px(Fixture& f) { return f.size ? g_at_x : 0; }
int Py(Fixture& f) { return f.size ? g_at_y : 0; }

void PixmanComposite(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, Fixture& f, int w, int h) {
  // Source and mask both start at (0, 0); only the destination moves.
  pixman_image_composite32(op, src, mask, f.screen->pix, 0, 0, 0, 0, Px(f), Py(f), w, h);
}

void SdlBlit(SDL_Surface* src, Fixture& f) {
  // The rectangle is rebuilt for every call, since SDL_BlitSurface writes the clipped area back
  // into it.
  SDL_Rect at{Px(f), Py(f), src->w, src->h};
  SDL_BlitSurface(src, nullptr, f.screen->sdl, &at);
}

// An RLE surface must really be encoded after its first blit, or the comparison is not with that mode.
void SdlBlitRle(SDL_Surface* src, Fixture& f) {
  SDL_Rect at{Px(f), Py(f), src->w, src->h};
  SDL_BlitSurface(src, nullptr, f.screen->sdl, &at);
  // The flag is read after the blit, as SDL2 encodes the surface only then.
  if ((src->flags & SDL_RLEACCEL) == 0) {
    std::fprintf(stderr, "softrender_bench: SDL2 did not run-length encode the sprite\n");
    std::exit(1);
  }
}

// The plain sprite keeps its colour key between runs; these blits draw it without, in a blend mode.
void SdlBlitPlain(Fixture& f, SDL_BlendMode mode, Uint8 alpha = 255) {
  // Turns off the key and sets any alpha and blend mode, blits, then restores the key with no
  // alpha and no blend, so the colour-key operations that share this surface always find it as
  // they expect.
  SDL_Surface* s = f.sprite->plain->sdl;
  SDL_SetColorKey(s, SDL_FALSE, 0);
  if (alpha != 255) SDL_SetSurfaceAlphaMod(s, alpha);
  if (mode != SDL_BLENDMODE_NONE) SDL_SetSurfaceBlendMode(s, mode);
  SdlBlit(s, f);
  if (alpha != 255) SDL_SetSurfaceAlphaMod(s, 255);
  if (mode != SDL_BLENDMODE_NONE) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  SDL_SetColorKey(s, SDL_TRUE, 0);
}

std::vector<OpSet> Operations() {
  std::vector<OpSet> ops;
  ops.push_back({"opaque copy",
                 [](Fixture& f) { SetDraw(BLEND_MODE_NONE, 0); PasteMemImg(&f.screen->img, &f.sprite->plain->img, Px(f), Py(f), 0, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_SRC, f.sprite->plain->pix, nullptr, f, f.sprite->w, f.sprite->h); },
                 [](Fixture& f) { SdlBlitPlain(f, SDL_BLENDMODE_NONE); }});
  ops.push_back({"colour-key copy",
                 [](Fixture& f) { SetDraw(BLEND_MODE_NONE, 0); PasteMemImg(&f.screen->img, &f.sprite->plain->img, Px(f), Py(f), 1, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_OVER, f.sprite->argb_key->pix, nullptr, f, f.sprite->w, f.sprite->h); },
                 [](Fixture& f) { SdlBlit(f.sprite->plain->sdl, f); },
                 [](Fixture& f) { SdlBlitRle(f.sprite->plain_rle, f); }});
  ops.push_back({"colour-key disc copy",
                 [](Fixture& f) { SetDraw(BLEND_MODE_NONE, 0); PasteMemImg(&f.screen->img, &f.disc->plain->img, Px(f), Py(f), 1, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_OVER, f.disc->argb_key->pix, nullptr, f, f.disc->w, f.disc->h); },
                 [](Fixture& f) { SdlBlit(f.disc->plain->sdl, f); },
                 [](Fixture& f) { SdlBlitRle(f.disc->plain_rle, f); }});
  ops.push_back({"constant alpha",
                 [](Fixture& f) { SetDraw(BLEND_MODE_ALPHA, 100); PasteMemImg(&f.screen->img, &f.sprite->plain->img, Px(f), Py(f), 0, nullptr); },
                 [](Fixture& f) {
                   // pixman's colour channels are 16-bit: 100 * 257 = 25700 is 8-bit 100 on that
                   // scale (255 * 257 = 65535). The solid mask is made and freed inside every
                   // timed draw.
                   pixman_color_t c{0, 0, 0, 100 * 257};
                   pixman_image_t* mask = pixman_image_create_solid_fill(&c);
                   PixmanComposite(PIXMAN_OP_OVER, f.sprite->plain->pix, mask, f, f.sprite->w, f.sprite->h);
                   pixman_image_unref(mask);
                 },
                 [](Fixture& f) { SdlBlitPlain(f, SDL_BLENDMODE_BLEND, 100); }});
  ops.push_back({"per-pixel alpha",
                 [](Fixture& f) { SetDraw(BLEND_MODE_NONE, 0); PasteMemImg(&f.screen->img, &f.sprite->alpha->img, Px(f), Py(f), 1, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_OVER, f.sprite->argb_alpha->pix, nullptr, f, f.sprite->w, f.sprite->h); },
                 [](Fixture& f) { SdlBlit(f.sprite->argb_alpha->sdl, f); },
                 [](Fixture& f) { SdlBlitRle(f.sprite->alpha_rle, f); }});
  ops.push_back({"add",
                 [](Fixture& f) { SetDraw(BLEND_MODE_ADD, 255); PasteMemImg(&f.screen->img, &f.sprite->plain->img, Px(f), Py(f), 0, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_ADD, f.sprite->plain->pix, nullptr, f, f.sprite->w, f.sprite->h); },
                 [](Fixture& f) { SdlBlitPlain(f, SDL_BLENDMODE_ADD); }});
  ops.push_back({"multiply",
                 [](Fixture& f) { SetDraw(BLEND_MODE_MULTIPLY, 0); PasteMemImg(&f.screen->img, &f.sprite->plain->img, Px(f), Py(f), 0, nullptr); },
                 [](Fixture& f) { PixmanComposite(PIXMAN_OP_MULTIPLY, f.sprite->plain->pix, nullptr, f, f.sprite->w, f.sprite->h); },
                 [](Fixture& f) { SdlBlitPlain(f, SDL_BLENDMODE_MOD); }});
  ops.push_back({"nearest stretch x2",
                 [](Fixture& f) {
                   SetDraw(BLEND_MODE_NONE, 0);
                   RECT r{Px(f), Py(f), Px(f) + f.half->img.width * 2, Py(f) + f.half->img.height * 2};
                   PasteStretchedMemImg(&f.screen->img, &f.half->img, &r, 0, nullptr);
                 },
                 [](Fixture& f) {
                   pixman_transform_t t;
                   // pixman's transform maps destination to source coordinates, so a scale of 0.5
                   // doubles the picture.
                   pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
                   pixman_image_set_transform(f.half->pix, &t);
                   pixman_image_set_filter(f.half->pix, PIXMAN_FILTER_NEAREST, nullptr, 0);
                   PixmanComposite(PIXMAN_OP_SRC, f.half->pix, nullptr, f, f.half->img.width * 2, f.half->img.height * 2);
                   // The transform is cleared again, as this half image is reused by every later
                   // run on this fixture.
                   pixman_image_set_transform(f.half->pix, nullptr);
                 },
                 [](Fixture& f) {
                   SDL_Rect at{Px(f), Py(f), f.half->img.width * 2, f.half->img.height * 2};
                   SDL_BlitScaled(f.half->sdl, nullptr, f.screen->sdl, &at);
                 }});
  ops.push_back({"rectangle fill",
                 [](Fixture& f) {
                   SetDraw(BLEND_MODE_NONE, 0);
                   RECT r{Px(f), Py(f), Px(f) + f.sprite->w, Py(f) + f.sprite->h};
                   FillRectMemImg(&f.screen->img, &r, 0x123456);
                 },
                 [](Fixture& f) {
                   int bpp = f.wide ? 32 : 16;
                   // pixman_fill takes its stride in 32-bit words, hence pitch / 4 at either
                   // depth.
                   pixman_fill(reinterpret_cast<uint32_t*>(f.screen->img.pixels), f.screen->img.body->pitch / 4, bpp,
                               Px(f), Py(f), f.sprite->w, f.sprite->h, 0x123456);
                 },
                 [](Fixture& f) {
                   SDL_Rect r{Px(f), Py(f), f.sprite->w, f.sprite->h};
                   SDL_FillRect(f.screen->sdl, &r, 0x123456);
                 }});
  // pixman has no entry here; Register gives SDL2 its line drawer, which needs a renderer per
  // screen.
  ops.push_back({"line",
                 [](Fixture& f) {
                   SetDraw(BLEND_MODE_NONE, 0);
                   int n = f.sprite->w;
                   PlotLineMemImg(&f.screen->img, Px(f), Py(f), Px(f) + n, Py(f) + n * 2 / 3, 0x123456);
                 },
                 Op(),
                 Op()});  // SDL line: set below (needs a renderer per screen)
  return ops;
}

// Results gathered from the runs, keyed by operation, bits, size and library.
std::map<std::string, double> g_rates;

class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps each run's Mpix/s counter under its benchmark name, which is the Key below, so the
  // tables can be printed after all runs; console output is unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("Mpix/s");
      if (it != r.counters.end()) g_rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// For example "add/32/512x384/engine".
std::string Key(const std::string& op, bool wide, int size, const char* lib) {
  std::string s = size ? std::to_string(size) + "x" + std::to_string(size) : "512x384";
  return op + "/" + (wide ? "32" : "16") + "/" + s + "/" + lib;
}

std::vector<std::unique_ptr<Fixture>> g_fixtures;
std::map<Fixture*, SDL_Renderer*> g_line_renderers;

// Makes 6 fixtures (two depths by three sizes), each with its own software SDL renderer drawing
// into its screen, and registers one benchmark per operation, fixture and library that has the
// operation.
void Register() {
  std::vector<OpSet> ops = Operations();
  for (bool wide : {false, true}) {
    for (int size : {16, 32, 0}) {
      g_fixtures.push_back(std::make_unique<Fixture>(MakeFixture(wide, size)));
      Fixture* f = g_fixtures.back().get();
      g_line_renderers[f] = SDL_CreateSoftwareRenderer(f->screen->sdl);
      for (const OpSet& op : ops) {
        const int places = f->size ? kPlaces : 1;
        // Pixels per iteration: a 32 x 32 sprite at 200 places counts 204800 and the full screen
        // 196608; a line counts its width, 32 * 200 = 6400.
        int64_t pixels = static_cast<int64_t>(f->sprite->w) * f->sprite->h * places;
        if (op.name == "line") pixels = static_cast<int64_t>(f->sprite->w) * places;
        Op sdl = op.sdl;
        if (op.name == "line") {
          sdl = [](Fixture& fx) {
            SDL_Renderer* r = g_line_renderers[&fx];
            SDL_SetRenderDrawColor(r, 0x12, 0x34, 0x56, 255);
            int n = fx.sprite->w;
            SDL_RenderDrawLine(r, Px(fx), Py(fx), Px(fx) + n - 1, Py(fx) + n * 2 / 3);
          };
        }
        const std::pair<const char*, Op> libs[] = {
            {"engine", op.engine}, {"pixman", op.pixman}, {"SDL2", sdl}, {"SDL2 RLE", op.sdl_rle}};
        for (const auto& lib : libs) {
          // A library without this operation registers no benchmark, so its Rate is 0 and its cell
          // prints "-".
          if (!lib.second) continue;
          Op fn = lib.second;
          // The lambda holds a raw fixture pointer; g_fixtures keeps every fixture alive until all
          // runs have ended.
          benchmark::RegisterBenchmark(Key(op.name, wide, size, lib.first).c_str(), [f, fn, pixels, places](benchmark::State& st) {
            for (auto _ : st) {
              for (int i = 0; i < places; ++i) {
                if (f->size) PlaceSprite(*f, i);
                fn(*f);
              }
              benchmark::ClobberMemory();
            }
            // kIsRate divides the counted megapixels by the run's time, giving megapixels per
            // second.
            st.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixels) * 1e-6 * st.iterations(),
                                                       benchmark::Counter::kIsRate);
          });
        }
      }
    }
  }
}

double Rate(const std::string& op, bool wide, int size, const char* lib) {
  auto it = g_rates.find(Key(op, wide, size, lib));
  // 0 for any run not made, such as one left out by a benchmark filter.
  return it == g_rates.end() ? 0.0 : it->second;
}

double BestPeer(const std::string& op, bool wide, int size) {
  // 0 when no peer ran this operation, which Ratio and PrintAims treat as no comparison.
  return std::max({Rate(op, wide, size, "pixman"), Rate(op, wide, size, "SDL2"), Rate(op, wide, size, "SDL2 RLE")});
}

// Rounded to the nearest whole number: 299.5 prints as 300.
std::string Cell(double v) { return v > 0 ? std::to_string(static_cast<int>(v + 0.5)) : std::string("-"); }

// For example engine 300 and peer 200 print "1.50".
std::string Ratio(double engine, double peer) {
  if (peer <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", engine / peer);
  return buf;
}

std::string SizeName(int size) { return size ? std::to_string(size) + "x" + std::to_string(size) : "512x384"; }

// Operations() is rebuilt only for its names and order; rows whose engine run did not happen are
// left out.
void PrintTable() {
  std::printf("\nSprites are drawn at %d places an iteration; Mpix/s counts every pixel drawn.\n", kPlaces);
  std::printf("\n| operation | bits | size | engine | pixman | SDL2 | SDL2 RLE | engine/best peer |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const OpSet& op : Operations()) {
    for (bool wide : {false, true}) {
      for (int size : {16, 32, 0}) {
        double e = Rate(op.name, wide, size, "engine");
        if (e == 0.0) continue;
        std::printf("| %s | %d | %s | %s | %s | %s | %s | %s |\n", op.name.c_str(), wide ? 32 : 16,
                    SizeName(size).c_str(), Cell(e).c_str(), Cell(Rate(op.name, wide, size, "pixman")).c_str(),
                    Cell(Rate(op.name, wide, size, "SDL2")).c_str(), Cell(Rate(op.name, wide, size, "SDL2 RLE")).c_str(),
                    Ratio(e, BestPeer(op.name, wide, size)).c_str());
      }
    }
  }
}

// The operations with a stated aim: engine / best peer at or above it.
struct Aim {
  const char* op;
  bool wide;
  int size;
  double aim;
};

// An aim is met when engine / best peer is at or above it; an aim is skipped when either side has
// no rate.
void PrintAims() {
  const Aim aims[] = {
      {"colour-key copy", false, 32, 1.3}, {"colour-key disc copy", false, 32, 1.3}, {"add", true, 0, 1.0},
      {"constant alpha", true, 0, 1.0},   {"constant alpha", true, 32, 1.0},
      {"per-pixel alpha", true, 0, 1.0},   {"per-pixel alpha", true, 32, 1.0}, {"rectangle fill", false, 0, 0.9},
      {"rectangle fill", true, 0, 0.9},    {"nearest stretch x2", true, 0, 1.0}, {"line", false, 0, 1.0},
      {"line", true, 0, 1.0},
  };
  std::printf("\n| aim | bits | size | engine | best peer | ratio | aim | met |\n|---|---|---|---|---|---|---|---|\n");
  for (const Aim& a : aims) {
    double e = Rate(a.op, a.wide, a.size, "engine");
    double p = BestPeer(a.op, a.wide, a.size);
    if (e == 0.0 || p == 0.0) continue;
    std::printf("| %s | %d | %s | %s | %s | %s | %.1f | %s |\n", a.op, a.wide ? 32 : 16, SizeName(a.size).c_str(),
                Cell(e).c_str(), Cell(p).c_str(), Ratio(e, p).c_str(), a.aim, e / p >= a.aim ? "yes" : "no");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The tables are built before any engine draw and before registration, so every timed draw finds
  // them ready.
  BuildMemImgTables();
  Register();
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable();
  PrintAims();
  // The renderers draw into the fixtures' screen surfaces, so they are destroyed before the
  // fixtures are freed.
  for (auto& [f, r] : g_line_renderers) SDL_DestroyRenderer(r);
  g_fixtures.clear();
  benchmark::Shutdown();
  return 0;
}
