// Word similarity keys of the keyword catalogue. Every word in WOERTER carries six CRC-32
// checksums of differently reduced spellings, so that words differing only in vowels, in H,
// in doubled letters, in C/K or in V/F share a key. Plain byte computation over
// Windows-1252 text; the stored keys must come out bit for bit as computed here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC1 to CRC6 in column order, as the database stores them (signed 32-bit).
using WordKeys = std::array<std::int32_t, 6>;

// The text without every byte outside "A"-"Z", "a"-"z" and "0"-"9"; order kept.
std::string KeepAlphanumerics(std::string_view text);

// ASCII letters upper-cased, then KeepAlphanumerics: umlauts, "ß" and every byte from 0x80
// up are dropped, not folded. This is the form ComputeWordKeys expects.
std::string NormaliseWord(std::string_view word);

// The six keys of a word that is already normalised.
WordKeys ComputeWordKeys(std::string_view normalised);

// The CRC-32 register over the bytes, without the final inversion (so the complement of
// zlib's crc32 for non-empty input); 0 for no bytes at all.
std::uint32_t WordCrc(const char* bytes, std::size_t length);
