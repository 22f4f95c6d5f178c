// The calls that libkavo-draw.so exports to its users (the kavo tool); everything else in the
// library stays hidden, the engine code compiled into it included.
#pragma once

#define KAVO_DRAW_API __attribute__((visibility("default")))
