"""Closes a program's top-level window the way a window manager does: WM_DELETE_WINDOW.

Under a bare Xvfb there is no window manager to turn a click on the close button or
Alt+F4 into that message, so the harness sends it itself through libX11.
"""

import ctypes
import ctypes.util
import sys

_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong
_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", _Window),
        ("message_type", _Atom),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _load():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = _Window
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = _Atom
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [
        ctypes.c_void_p, _Window, ctypes.POINTER(_Window), ctypes.POINTER(_Window),
        ctypes.POINTER(ctypes.POINTER(_Window)), ctypes.POINTER(ctypes.c_uint),
    ]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, _Window, _Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, _Atom,
        ctypes.POINTER(_Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
    ]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSendEvent.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    return x


_X = None
# A window may vanish between listing and reading it; Xlib's default handler would exit.
_IGNORE_ERRORS = _ERROR_HANDLER(lambda display, event: 0)


def _property(x, display, window, atom, req_type):
    actual = _Atom()
    fmt = ctypes.c_int()
    count = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    status = x.XGetWindowProperty(display, window, atom, 0, 1024, 0, req_type, ctypes.byref(actual),
                                  ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
    if status != 0 or not data.value:
        return None, 0, 0
    return data, fmt.value, count.value


def top_level_windows(pid):
    """(window id, title) of every top-level window whose _NET_WM_PID is pid."""
    global _X
    if _X is None:
        _X = _load()
        _X.XSetErrorHandler(_IGNORE_ERRORS)
    x = _X
    display = x.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        return _windows(x, display, pid)
    finally:
        x.XCloseDisplay(display)


def _windows(x, display, pid):
    root = x.XDefaultRootWindow(display)
    pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)
    name_atom = x.XInternAtom(display, b"_NET_WM_NAME", 0)
    utf8_atom = x.XInternAtom(display, b"UTF8_STRING", 0)
    root_ret = _Window()
    parent_ret = _Window()
    children = ctypes.POINTER(_Window)()
    count = ctypes.c_uint()
    if not x.XQueryTree(display, root, ctypes.byref(root_ret), ctypes.byref(parent_ret),
                        ctypes.byref(children), ctypes.byref(count)):
        return []
    found = []
    try:
        for i in range(count.value):
            window = children[i]
            data, fmt, n = _property(x, display, window, pid_atom, 0)
            if data is None:
                continue
            owner = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if fmt == 32 and n else None
            x.XFree(data)
            if owner != pid:
                continue
            title = ""
            data, fmt, n = _property(x, display, window, name_atom, utf8_atom)
            if data is not None:
                title = ctypes.string_at(data, n).decode("utf-8", "replace") if fmt == 8 else ""
                x.XFree(data)
            found.append((window, title))
    finally:
        if children:
            x.XFree(children)
    return found


def close_window(pid, title):
    """Asks the window of process pid captioned title to close; False if there is none."""
    targets = [w for w, t in top_level_windows(pid) if t == title]
    if not targets:
        return False
    x = _X
    display = x.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        for window in targets:
            event = _XEvent()
            event.xclient.type = _CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.l[1] = 0  # CurrentTime
            x.XSendEvent(display, window, 0, _NO_EVENT_MASK, ctypes.byref(event))
        x.XSync(display, 0)
    finally:
        x.XCloseDisplay(display)
    return True


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: x11close.py PID TITLE")
    sys.exit(0 if close_window(int(sys.argv[1]), sys.argv[2]) else 1)
