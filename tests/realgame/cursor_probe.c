/* Whether the X server shows a pointer now: prints "shown", or "hidden" when
 * the cursor it draws has no visible pixel (a program's blank cursor), read
 * through XFixes. Exit 1 when the display or the extension is missing.
 * Copyright (c) The Blue Knight developers. MIT licence. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display* d = XOpenDisplay(NULL);
  int event = 0, error = 0;
  if (!d || !XFixesQueryExtension(d, &event, &error)) {
    fprintf(stderr, "cursor_probe: no display with XFixes\n");
    return 1;
  }
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) {
    fprintf(stderr, "cursor_probe: no cursor image\n");
    return 1;
  }
  int visible = 0;
  for (unsigned long i = 0; i < (unsigned long)c->width * c->height; ++i)
    if ((c->pixels[i] >> 24) & 0xFF) visible = 1;
  puts(visible ? "shown" : "hidden");
  XFree(c);
  XCloseDisplay(d);
  return 0;
}
