// Transitional: the WMF player calls are not served by every build of the engine yet. Declared
// weak here, a missing one is a null the loaders test, so the module still loads.
#pragma once

#include "platform/gdi.h"

HENHMETAFILE SetWinMetaFileBits(UINT nSize, const BYTE* lpMeta16Data, HDC hdcRef,
                                const METAFILEPICT* lpMFP) __attribute__((weak));
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) __attribute__((weak));
