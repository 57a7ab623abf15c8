#pragma once
// Text pieces of the engine's XML outputs, formatted the same whatever the
// process locale is ('.' as decimal point).

#include <initializer_list>
#include <string>
#include <string_view>

namespace zrslicer {

// One value for a conversion of xml_format.
struct xml_arg_t {
  enum kind_t { number, integer, text };
  kind_t kind;
  double d = 0.;
  long long i = 0;
  std::string_view s;

  xml_arg_t(double v) : kind(number), d(v) {}
  xml_arg_t(float v) : kind(number), d(v) {}
  xml_arg_t(int v) : kind(integer), i(v) {}
  xml_arg_t(long v) : kind(integer), i(v) {}
  xml_arg_t(unsigned long v) : kind(integer), i(static_cast<long long>(v)) {}
  xml_arg_t(const std::string& v) : kind(text), s(v) {}
  xml_arg_t(const char* v) : kind(text), s(v) {}
};

// Appends `format` with its conversions replaced in order: %g (6
// significant digits), %.<n>f, %d and %s. Text for %s is escaped for an
// attribute value, so any string reads back unchanged from well-formed XML.
void xml_format(std::string& out, const char* format, std::initializer_list<xml_arg_t> args);

// printf's "%.<digits>f" in the classic locale.
void append_fixed(std::string& out, double value, int digits);
// printf's "%g" in the classic locale.
void append_general(std::string& out, double value);
// `text` as an attribute value: markup characters become entities, tab and
// line breaks character references; characters XML cannot hold are
// dropped and bytes that are not UTF-8 become U+FFFD.
void append_xml_escaped(std::string& out, std::string_view text);

}  // namespace zrslicer
