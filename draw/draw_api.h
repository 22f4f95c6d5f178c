// The calls that libkavo-draw.so exports to its users (the kavo tool); everything else in the
// library stays hidden. The engine calls it makes come from the platform library
// (platform/engine/internal_api.h).
#pragma once

#define KAVO_DRAW_API __attribute__((visibility("default")))
