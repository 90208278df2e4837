// code_page.h -- the system code pages: the engine's character set on Linux is Shift-JIS (932).
#pragma once

namespace tervalo::platform {

int GetOEMCP();
int GetACP();

}  // namespace tervalo::platform
