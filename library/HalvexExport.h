#pragma once

// The library is built with hidden symbols; only what the client calls is
// marked with this.
#define HALVEX_EXPORT __attribute__((visibility("default")))
