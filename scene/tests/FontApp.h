#pragma once

// A Qt application for the font engine: the test context's one under an X
// display (so GL tests in the same run still get a context), otherwise one
// on the offscreen platform. True when DejaVu Sans Bold is what the glyph
// code gets.
bool ensureFontApp();
