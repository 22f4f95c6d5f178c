// The engine's calls that the drawing library (libkavo-draw.so) makes into the platform library.
// A drawing process holds one engine: the drawing library links libkavo-gdi.so and takes these
// from it instead of compiling its own copy. They are C++ calls, so only a library built from the
// same tree may use them: platform/gdi.map puts them in a version node of their own,
// KAVO_GDI_INTERNAL, apart from the public platform calls, and names each one; a declaration
// marked here and not named there (or the reverse) stays hidden, and the binaries script fails
// on any internal export that the drawing library does not use.
#pragma once

#if defined(KAVO_GDI_BUILD)
#define KAVO_GDI_INTERNAL __attribute__((visibility("default")))
#else
#define KAVO_GDI_INTERNAL
#endif
