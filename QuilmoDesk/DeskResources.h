// Bitmap resources of the start button, 38 x 38 each. Shared by the resource script and the code.
#pragma once

#define IDB_START_NORMAL32 101 // 32 bits per pixel, premultiplied alpha
#define IDB_START_HOT32 104
#define IDB_START_NORMAL8 112 // 8-bit palette, RGB(255, 0, 255) is transparent
#define IDB_START_HOT8 114
