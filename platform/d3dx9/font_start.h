// What the process entry (platform/entry) starts early for the font layer. Not for the system.
#pragma once

// Starts fontconfig (reading its configuration and font caches, most of the first font's
// creation) on a helper thread while the window and the device are made; a font created before
// it has finished waits for it. Without a thread, the first font starts fontconfig itself.
void D3DX_StartFontConfig();
