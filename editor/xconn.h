// The process's one X connection for its editors. Every open editor of every instance
// in the process shares it: it is opened when the first editor opens and closed when
// the last one closes, so closed editors hold no connection and no cairo caches, and
// any number of instances cost the X server one client. The events of all editor
// windows arrive on it; whichever editor's tick reads them hands each to the editor
// whose window it is for. Main thread only.
#pragma once

typedef struct _cairo_surface cairo_surface_t;
struct _XDisplay; // Xlib's Display

namespace oeqgui {

struct Gui;

// One more user of the connection, opened (and registered with the X error trap) by
// the first; null when no X server can be reached.
_XDisplay* acquireDisplay();
// One user fewer; the last one finishes the connection's cairo device and closes it.
void releaseDisplay();
// The connection while it is open, else null.
_XDisplay* sharedDisplay();
// Keeps the cairo device of a surface on the connection, finished before it closes.
void keepDevice(cairo_surface_t* surface);

// Editors that receive the connection's events (by their window), and no longer.
void attachEditor(Gui* g);
void detachEditor(Gui* g);
// Reads every pending event of the connection into the inbox of the editor whose
// window it is for; events of no open editor's window are dropped.
void routeEvents(_XDisplay* dpy);

} // namespace oeqgui
