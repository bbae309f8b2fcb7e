// SPDX-License-Identifier: MIT
// Preloaded under the leak checkers (LeakSanitizer, valgrind): libraries are never unloaded, so
// that a leak found at exit still names the library that allocated it and a suppression can
// match that library.
extern "C" int dlclose(void *) { return 0; }
