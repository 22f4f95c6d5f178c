// Marks the classes that the host and the module both compile from these headers. Their vtables
// and type information must be one object across the library boundary, so that the module's
// dynamic_cast of a host object and the host's catch of a module exception agree; everything
// else of the module stays hidden.
#pragma once

#define KAVO_BOUNDARY __attribute__((visibility("default")))
