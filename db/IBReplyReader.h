// Reading a service manager's reply strictly inside the bytes received: every tag,
// length and value that would run past them is client error 95, so a short or garbled
// reply can never be read beyond its end. Used by the security and the restore services.
#pragma once

#include "db/IBErrorCodes.h"
#include "db/IBError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TReplyReader {
public:
  explicit TReplyReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }

  unsigned char Byte() {
    Need(1);
    return static_cast<unsigned char>(bytes_[pos_++]);
  }

  void Tag(unsigned char expected) {
    if (Byte() != expected) RaiseClientError(ceOutputBufferUnexpected);
  }

  std::size_t Length16() {
    std::size_t low = Byte();
    return low | (std::size_t{Byte()} << 8);
  }

  // The bytes up to the first zero byte within the length; the position moves past all of it.
  std::string Text() {
    std::size_t length = Length16();
    Need(length);
    std::string_view field = bytes_.substr(pos_, length);
    pos_ += length;
    return std::string(field.substr(0, field.find('\0')));
  }

  std::int32_t Int32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{Byte()} << shift;
    return static_cast<std::int32_t>(value);
  }

  std::string_view Take(std::size_t length) {
    Need(length);
    std::string_view part = bytes_.substr(pos_, length);
    pos_ += length;
    return part;
  }

private:
  void Need(std::size_t count) const {
    if (count > bytes_.size() - pos_) RaiseClientError(ceOutputBufferUnexpected);
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

