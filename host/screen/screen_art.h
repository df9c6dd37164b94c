// Screen files are ANSI art: what of their bytes a terminal may be given.
//
// Their CSI escape sequences, CR, LF, backspace and tab act on the terminal; in UTF-8 other
// control bytes show as their pictures, in code page 437 every byte but the escapes goes out
// unchanged. Other escapes (which could start a string or switch the character set) and
// broken sequences are dropped, and so is a CSI sequence that no drawing needs: one that
// makes the terminal answer (device status and attributes, window reports and operations,
// final byte c, n or t), which would arrive as the caller's keys, and one of more than 16
// parameters or 64 bytes, on which some terminals overrun their buffers. A repeat of the
// character before (CSI b) goes through only right after a character the art drew: with
// none before it, libvterm loops for ever. What is dropped never leaves a part of a
// sequence behind that could join what follows into a new one. The file ends at its first
// 0x1A.
#pragma once

#include <string>
#include <string_view>

#include "host/screen/charset.h"

namespace vantrel {

// The bytes of the screen file `bytes` that may reach a terminal reading `charset`.
std::string screenFileForTerminal(std::string_view bytes, Charset charset);

}  // namespace vantrel
