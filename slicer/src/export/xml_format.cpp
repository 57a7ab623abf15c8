/*
 * Builds XML text by appending to a caller's string, with numbers written through std::to_chars so
 * that the process locale has no say in them. xml_format walks a printf-like format, copies its
 * literal parts unescaped and takes one value from the list per conversion. Text values go through
 * append_xml_escaped, which relies on utf8_length to tell whole characters from stray bytes. What
 * the string already holds is kept.
 */
#include "export/xml_format.h"

#include <cassert>
#include <charconv>
#include <cstdint>

namespace zrslicer {

// `digits` must leave the result room in the buffer: the lowest double with nine decimals, the
// most xml_format asks for, takes 1 + 309 + 1 + 9 = 320 characters.
void append_fixed(std::string& out, double value, int digits) {
  char buf[400];  // the largest double in fixed notation still fits
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  out.append(buf, res.ptr);
}

void append_general(std::string& out, double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  out.append(buf, res.ptr);
}

namespace {

constexpr const char* k_replacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `p`, 0 when it is not one.
std::size_t utf8_length(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could start nothing but overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;        // overlong
    else if (c == 0xED) hi = 0x9F;   // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;        // overlong
    else if (c == 0xF4) hi = 0x8F;   // beyond U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text is rejected before
  // its missing bytes are read. For E2 82 AC, n is 3, 82 lies within 80 to BF, AC passes the loop
  // below, and the result is 3.
  if (left < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  // U+FFFE and U+FFFF are no XML characters.
  if (n == 3 && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
  return n;
}

}  // namespace

void append_xml_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    const unsigned char c = *p;
    std::size_t n = 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // A parser turns these into blanks unless they are references.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (c < 0x20) break;  // not representable in XML 1.0
        n = utf8_length(p, left);
        if (n == 0) {
          out += k_replacement;
          // Stepping a single byte lets decoding pick up again at the next valid character. A text
          // ending in the cut sequence E2 82 thus yields two replacement characters.
          n = 1;
        } else {
          out.append(reinterpret_cast<const char*>(p), n);
        }
    }
    p += n;
    left -= n;
  }
}

void xml_format(std::string& out, const char* format, std::initializer_list<xml_arg_t> args) {
  const xml_arg_t* arg = args.begin();
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out += *f;
      continue;
    }
    ++f;
    if (*f == '%') {
      out += '%';
      continue;
    }
    // Values are matched to conversions by position and kind, and the asserts are the sole check
    // of that, so format and list must be changed together.
    assert(arg != args.end() && "xml_format: more conversions than values");
    if (*f == 'g') {
      assert(arg->kind == xml_arg_t::number);
      append_general(out, arg->d);
    } else if (*f == 'd') {
      assert(arg->kind == xml_arg_t::integer);
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, arg->i).ptr);
    } else if (*f == 's') {
      assert(arg->kind == xml_arg_t::text);
      append_xml_escaped(out, arg->s);
    } else {
      assert(*f == '.' && f[1] >= '0' && f[1] <= '9' && f[2] == 'f');
      assert(arg->kind == xml_arg_t::number);
      append_fixed(out, arg->d, f[1] - '0');
      // For "%.3f", f stands on the point; two steps take it to the 'f', and the loop's own
      // increment moves past it.
      f += 2;
    }
    ++arg;
  }
  assert(arg == args.end() && "xml_format: more values than conversions");
}

}  // namespace zrslicer
