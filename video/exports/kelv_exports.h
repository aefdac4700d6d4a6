#ifndef VELMORA_KELV_EXPORTS_H
#define VELMORA_KELV_EXPORTS_H
/* The capture library libKelv.so: four functions with C linkage and one window message.
 *
 * Text arguments are zero-terminated 8-bit text in the program's code page (GBK; plain ASCII
 * paths are the same in UTF-8). The library copies them at once and never keeps the pointer.
 * Window handles are those of the platform's window messages (velmora::platform::WindowHandle,
 * 0 for none). All four run on the caller's user-interface thread, with a QApplication alive. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posted (never sent) to the notify window given to Kelv_init when the capture window has
 * closed, after the preview stopped; wParam 11, lParam 22. */
enum { WM_VIDEOCAP_CLOSED = 0x0400 + 1101 };
enum { KELV_CLOSED_WPARAM = 11, KELV_CLOSED_LPARAM = 22 };

/* Base folder and image folder := path (the program folder, with a trailing separator); the
 * application window owns the library's windows; the notify window receives WM_VIDEOCAP_CLOSED.
 * Always returns 1. */
int32_t Kelv_init(const char* path, uintptr_t applicationWindow, uintptr_t notifyWindow);

/* Does nothing; kept for the caller's shutdown sequence. */
void Kelv_Free(void);

/* Shows the capture window modally; returns when it has closed. Errors are shown in a message
 * box ("Error in DLLForm:" + message) and never cross this call. */
void ShowKelvFrm(void);

/* Image folder := folder (the case folder; stills and recordings go there). */
void SetCapImgPath(const char* folder);

#ifdef __cplusplus
}
#endif

#endif
