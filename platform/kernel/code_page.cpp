// code_page.cpp -- answers code page 932 for both system code pages; texts are converted in text_encoding.cpp.
#include "platform/kernel/code_page.h"

namespace tervalo::platform {

int GetOEMCP() { return 932; }
int GetACP() { return 932; }

}  // namespace tervalo::platform
