// Export macros of the four libraries: what they mark is the library's
// public surface; everything else stays hidden.
#pragma once
#define VESK_EXPORT __attribute__((visibility("default")))
#define NLUTIL_EXPORT __attribute__((visibility("default")))
#define RAMCELL_EXPORT __attribute__((visibility("default")))
#define M2G_EXPORT __attribute__((visibility("default")))
