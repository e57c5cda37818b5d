// Panels of the synthesis report that the reporter adds beside the bundles.
#pragma once

class CMP_FACADE;

// The IP cores panel of the compilation (vendor, core, version, instances of
// the design's IP).
void vesk_add_ipcores_panel(CMP_FACADE* facade);
