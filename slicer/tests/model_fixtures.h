#pragma once

#include <string>

// Small valid model files made in code.

// Binary STL of an axis-aligned cube standing on z = 0, centred on x and y.
void write_cube_stl(const std::string& path, float size);
// SLC file (millimetres) of a square column of `layers` layers.
void write_square_slc(const std::string& path, float size, int layers, float thickness);
// Label outline file of one triangular character.
void write_name_file(const std::string& path);
