#ifndef VELMORA_TRIMORA_EXPORTS_H
#define VELMORA_TRIMORA_EXPORTS_H
/* The crop library libTrimora.so: four functions with C linkage and one window message.
 * Text and window handles as in kelv_exports.h. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posted to the notify window given to Tmx_init each time the crop rectangle has been saved to
 * "config.xml"; wParam 11, lParam 22. */
enum { WM_CUTRECT_SAVED = 0x0400 + 1102 };

/* Base folder and cut image path := path; the notify window receives WM_CUTRECT_SAVED.
 * Always returns 1. */
int32_t Tmx_init(const char* path, uintptr_t applicationWindow, uintptr_t notifyWindow);

/* Does nothing. */
void Tmx_Free(void);

/* Shows the crop window modally; errors are shown as "Error in DLLForm:" + message. */
void ShowTmxFrm(void);

/* Cut image path := path (the picture the crop window shows). */
void SetCutPath(const char* path);

#ifdef __cplusplus
}
#endif

#endif
