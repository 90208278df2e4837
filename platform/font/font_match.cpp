// font_match.cpp -- chooses a font file with fontconfig: named faces, the Japanese monospace stand-in, any monospace.
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/font/font_object.h"
#include "platform/kernel/text_encoding.h"

namespace tervalo::platform {

namespace {

// The face name the engine asks for when it names none; fontconfig's monospace for the language stands in.
const char kDefaultFaceName[] = "ＭＳ ゴシック";

FcConfig* g_machine_config = nullptr;
FcConfig* g_folder_config = nullptr;
std::mutex g_config_mutex;

void ReleaseFontconfig() {
  if (g_folder_config != nullptr) FcConfigDestroy(g_folder_config);
  g_folder_config = nullptr;
  FcFini();
}

// Loading the machine's configuration reads every configuration file and font cache: done once per process.
FcConfig* MachineConfig() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (FcInit() == FcFalse) return;
    g_machine_config = FcConfigGetCurrent();
    // fontconfig keeps process-wide caches: give them back at exit, so a leak check sees only real leaks.
    std::atexit(ReleaseFontconfig);
  });
  return g_machine_config;
}

FcConfig* CurrentConfig() { return g_folder_config != nullptr ? g_folder_config : MachineConfig(); }

// Never destroyed: a process forked before the join must not end in a joinable thread's destructor.
std::thread* g_warm_up = nullptr;
std::mutex g_warm_up_mutex;

// The first use of fontconfig joins the thread; the exit joins it when nothing matched, registered before the
// thread starts, so after ReleaseFontconfig (registered by it). A fork does not wait for it: SDL's D-Bus start
// forks a child that only execs, while the configuration loads.
void JoinWarmUp() {
  std::lock_guard<std::mutex> lock(g_warm_up_mutex);
  if (g_warm_up == nullptr) return;
  g_warm_up->join();
  delete g_warm_up;
  g_warm_up = nullptr;
}

const char* LanguageOfCharSet(int char_set) {
  switch (char_set) {
    case HANGEUL_CHARSET: return "ko";
    case CHINESEBIG5_CHARSET: return "zh-tw";
    case GB2312_CHARSET: return "zh-cn";
    default: return "ja";  // the default character set is the engine's, Shift-JIS
  }
}

bool HasFamily(FcPattern* match, const char* family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  }
  return false;
}

bool CoversLanguage(FcPattern* match, const char* language) {
  FcLangSet* languages = nullptr;
  if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) != FcResultMatch) return false;
  return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) != FcLangDifferentLang;
}

std::string EscapeXml(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '&') out += "&amp;";
    else if (*p == '<') out += "&lt;";
    else if (*p == '>') out += "&gt;";
    else out += *p;
  }
  return out;
}

}  // namespace

void FinishFontMatchingWarmUp() { JoinWarmUp(); }

void WarmUpFontMatching() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(JoinWarmUp);
    std::lock_guard<std::mutex> lock(g_warm_up_mutex);
    try {
      g_warm_up = new std::thread([] { MachineConfig(); });
    } catch (const std::system_error&) {
      // No thread to spare: the first match loads the configuration itself.
    }
  });
}

void UseFontFolderOnly(const char* folder) {
  JoinWarmUp();
  std::lock_guard<std::mutex> lock(g_config_mutex);
  if (g_folder_config != nullptr) FcConfigDestroy(g_folder_config);
  g_folder_config = nullptr;
  if (folder == nullptr) return;
  // The folder keeps its own cache, so nothing is written (or complained about) elsewhere.
  std::string dir = EscapeXml(folder);
  std::string config = "<fontconfig><dir>" + dir + "</dir><cachedir>" + dir + "/.cache</cachedir></fontconfig>";
  g_folder_config = FcConfigCreate();
  if (FcConfigParseAndLoadFromMemory(g_folder_config, reinterpret_cast<const FcChar8*>(config.c_str()), FcTrue) ==
          FcFalse ||
      FcConfigBuildFonts(g_folder_config) == FcFalse) {
    FcConfigDestroy(g_folder_config);
    g_folder_config = FcConfigCreate();  // an empty set of fonts: nothing matches
  }
}

bool MatchFontFile(const char* face, int char_set, int weight, bool italic, std::string* path, int* index) {
  JoinWarmUp();
  std::lock_guard<std::mutex> lock(g_config_mutex);
  FcConfig* config = CurrentConfig();
  if (config == nullptr) return false;
  bool named = face != nullptr && face[0] != '\0';
  bool default_face = named && std::strcmp(face, kDefaultFaceName) == 0;
  std::string family = !named || default_face ? std::string("monospace") : EngineTextToUtf8(face);
  const char* language = LanguageOfCharSet(char_set);

  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (default_face) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? 400 : weight > 1000 ? 1000 : weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;

  // fontconfig always answers with something: a named face must really be that face, and the
  // default face must really write the language.
  bool taken = true;
  if (named && !default_face) taken = HasFamily(match, family.c_str());
  if (default_face) taken = CoversLanguage(match, language);
  FcChar8* file = nullptr;
  if (taken && FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) taken = false;
  if (taken) {
    *path = reinterpret_cast<const char*>(file);
    int face_index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &face_index);
    *index = face_index;
  }
  FcPatternDestroy(match);
  return taken;
}

}  // namespace tervalo::platform
