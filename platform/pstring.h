// PString<N>: the run-time library's length-prefixed string of at most N 8-bit characters.
// Its bytes are the length followed by the characters, so it can sit inside a record that
// lives in a file. Anything that would make it longer than N is cut without notice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
class PString {
  static_assert(N >= 1 && N <= 255, "a PString holds 1 to 255 characters");

 public:
  static constexpr size_t kCapacity = N;

  PString() = default;
  PString(std::string_view text) { assign(text); }  // NOLINT: cuts like a Pascal assignment
  PString(const char* text) : PString(std::string_view(text)) {}
  PString(const std::string& text) : PString(std::string_view(text)) {}
  template <size_t M>
  PString(const PString<M>& other) : PString(other.view()) {}

  // Assigning a text changes the length and the characters it covers; the bytes after them
  // keep what they held, as in a record read from a file and written back.
  PString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  PString& operator=(const char* text) { return *this = std::string_view(text); }
  PString& operator=(const std::string& text) { return *this = std::string_view(text); }
  template <size_t M>
  PString& operator=(const PString<M>& other) {
    return *this = other.view();
  }
  PString(const PString&) = default;
  PString& operator=(const PString&) = default;

  size_t size() const { return std::min<size_t>(bytes_[0], N); }
  bool empty() const { return size() == 0; }
  // The declared length byte may claim more than the room in a record read from a file;
  // every access goes through size(), which never exceeds N.
  const char* data() const { return reinterpret_cast<const char*>(bytes_ + 1); }
  char* data() { return reinterpret_cast<char*>(bytes_ + 1); }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  char operator[](size_t i) const { return data()[i]; }
  char& operator[](size_t i) { return data()[i]; }

  void clear() { bytes_[0] = 0; }
  // An empty view may point nowhere, which memmove must not be given even for no bytes.
  void assign(std::string_view text) {
    size_t n = std::min(text.size(), N);
    if (n > 0) std::memmove(bytes_ + 1, text.data(), n);
    bytes_[0] = uint8_t(n);
  }
  PString& append(std::string_view text) {
    size_t n = std::min(text.size(), N - size());
    if (n > 0) std::memmove(bytes_ + 1 + size(), text.data(), n);
    bytes_[0] = uint8_t(size() + n);
    return *this;
  }
  PString& append(char c) { return append(std::string_view(&c, 1)); }
  PString& operator+=(std::string_view text) { return append(text); }
  PString& operator+=(char c) { return append(c); }
  // Shortens to at most n characters.
  void resize(size_t n) { bytes_[0] = uint8_t(std::min(n, size())); }
  // The raw length byte as stored (for records read from files).
  uint8_t lengthByte() const { return bytes_[0]; }
  // Makes a length byte read from a file safe: it never claims more than N characters.
  void clampLength() { bytes_[0] = uint8_t(std::min<size_t>(bytes_[0], N)); }

  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  template <size_t M>
  friend bool operator==(const PString& a, const PString<M>& b) {
    return a.view() == b.view();
  }

 private:
  uint8_t bytes_[N + 1] = {};
};

template <size_t N>
inline std::string operator+(const PString<N>& a, std::string_view b) {
  return a.str() + std::string(b);
}
