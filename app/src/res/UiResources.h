#pragma once

// Registers the compiled-in picture collection "ui" (":/" and a picture's
// name); more calls change nothing. The collection also registers itself
// while the program loads, before main. The application library is static:
// only objects that something names are linked, so the managers every
// program makes at start-up call this, which keeps the pictures linked in.
void initUiResources();
