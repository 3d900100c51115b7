// A game shared by a link: the page's "Share this game" puts the recording
// in the fragment of a link to the page, and the game reads the same link
// (--replay 'URL', or the fragment's text, or a file that holds either):
//
//   https://HOST/PATH/#bk1.SIZE.CRC.DATA
//
// SIZE is the recording's length in bytes (at most kMaxLinkedBytes), CRC its
// CRC-32 in 8 lowercase hex digits, DATA the recording packed as a raw
// deflate stream in base64url without padding. The page (replays.js) packs
// and reads it with the browser's own CompressionStream; the reader here
// takes it with zlib and refuses what the page refuses, with the same
// words: a link cut short, with a character changed or a bit flipped, or
// holding more than the bound. Nothing is unpacked past the SIZE it states.
#pragma once

#include <cstddef>
#include <string>

// The longest recording a link may hold.
constexpr size_t kMaxLinkedBytes = size_t(4) << 20;

// Whether a --replay value is a link rather than a file's name: an address
// ("...://..."), a fragment ("#..."), or a fragment's text ("bkN.SIZE....").
bool isShareLink(const std::string& value);

// The recording the link (or its fragment, or its fragment's text) holds;
// false with the reason, the page's words.
bool unpackShareLink(const std::string& link, std::string& recording, std::string& why);

// The fragment's text for `recording` (without the '#'). Empty where this
// build packs none (the page packs its own).
std::string packShareLink(const std::string& recording);
