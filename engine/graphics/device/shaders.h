// shaders.h -- the built-in shader pack, the test shaders that prove the device takes them, user shader
// handles, and the shader constant registers with their mirrors.
#pragma once

#include <cstdint>

namespace tervalo {

inline constexpr int SHADER_VERTEX_VARIANTS = 98304;
inline constexpr int SHADER_PIXEL_VARIANTS = 41472;
inline constexpr int SHADER_PACK_TABLE_BYTES = (SHADER_VERTEX_VARIANTS + SHADER_PIXEL_VARIANTS) * 2;
inline constexpr int SHADER_TEST_VERTEX_VARIANT = 32774;
inline constexpr int SHADER_TEST_PIXEL_VARIANT = 2454;
inline constexpr char SHADER_PACK_FILE_NAME[] = "KrShaderPack.bin";

int LoadShaderPack();
// The same from a given image (a packed archive holding the pack file): 1 loaded, 0 refused.
int LoadShaderPackFromImage(const uint8_t* image, int size);
int SetupShaders();
int ReleaseBuiltInShaders();
// The graphics end: closes the pack's archive and frees its buffers.
void FreeShaderPack();
int DeleteUserShader(int shader);
int DeleteAllUserShaders();
int SwitchShaderConstantSet(int user);
int SetVertexShaderConstants(int count, int first, const float* values);
int SetPixelShaderConstants(int count, int first, const float* values);
// A variant's code, or null (size 0, or no pack).
const uint8_t* GetShaderVariantCode(int pixel, int variant, int* size);
// Around a device loss user shader objects are released and made again from their kept code.
void ReleaseUserShaderObjects();
void CreateUserShaderObjects();

// The pack image linked into the program (a packed archive); null when none is linked.
const uint8_t* BuiltInShaderPackImage(int* size) __attribute__((weak));

}  // namespace tervalo
