// ime.h -- the input method as the text-entry code calls it: one input context, its composition and result.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"

namespace tervalo::platform {

using HIMC = intptr_t;  // non-zero: the one input context

inline constexpr uint32_t GCS_COMPSTR = 0x0008, GCS_COMPCLAUSE = 0x0020, GCS_CURSORPOS = 0x0080,
                          GCS_RESULTSTR = 0x0800;
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003, IMN_CLOSECANDIDATE = 0x0004, IMN_OPENCANDIDATE = 0x0005,
                        IMN_SETOPENSTATUS = 0x0008, IMN_SETCANDIDATEPOS = 0x0009;
inline constexpr uint32_t NI_COMPOSITIONSTR = 0x0015, CPS_CANCEL = 0x0004, SCS_SETSTR = 0x0009;

HIMC ImmGetContext(HWND window);
int ImmReleaseContext(HWND window, HIMC context);
// Bytes of the asked part (engine character set; the cursor as a byte offset); with a null buffer or size 0
// only the size needed. At most size bytes are copied, with no NUL.
int ImmGetCompositionStringA(HIMC context, uint32_t index, void* buffer, uint32_t size);
// The candidate list's bytes; with size 0 only the size needed; 0 when there is none.
uint32_t ImmGetCandidateListA(HIMC context, uint32_t index, void* list, uint32_t size);
int ImmGetOpenStatus(HIMC context);
int ImmSetOpenStatus(HIMC context, int open);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition.
int ImmNotifyIME(HIMC context, uint32_t action, uint32_t index, uint32_t value);
int ImmSetCompositionStringA(HIMC context, uint32_t index, const void* composition, uint32_t size, const void* reading,
                             uint32_t reading_size);
// 0: the input method composes by itself and hands over finished text as WM_CHAR. Returns the previous state.
int WINNLSEnableIME(HWND window, int enable);

// The window backends' side. Composition text and results are in the engine's character set; the cursor
// counts bytes. Each change becomes messages that carry their own copy of the state, so a message read
// later still sees the composition it announced.
void ImeCompositionChanged(HWND window, const std::string& composition, int cursor_bytes);
void ImeCompositionCleared(HWND window);
void ImeTextEntered(HWND window, const std::string& text);
// After a pump's events: a composition that was cleared and not followed by its result ends now.
void ImeFinishPump(HWND window);
bool ImeEnabled();
// Called by DispatchMessageA before an IME message reaches its window.
void PrepareImeMessage(const MSG& message);

}  // namespace tervalo::platform
