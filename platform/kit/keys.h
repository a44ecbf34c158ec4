// platform/kit/keys.h: the BIOS key words and the command words the kit uses.
//
// A key word is the BIOS keyboard word: scan code in the high byte, character in the low byte
// (0 for an extended key), so F1 is 3B00h. A mouse click reaches command tables as the key
// word E800h. Commands are the kit's command words; the numbers below are fixed because the
// program's dialogs test them (3 accept, 4 quit, 5 error, 134 mouse click, 32 next field ...).
// Numbers from 200 up are free for the program.
#pragma once

#include <cstdint>

namespace lettrium::kit {

using KeyWord = std::uint16_t;
using Command = std::uint16_t;

namespace key {
inline constexpr KeyWord kEsc = 0x011B, kEnter = 0x1C0D, kTab = 0x0F09, kShiftTab = 0x0F00;
inline constexpr KeyWord kBackspace = 0x0E08, kSpace = 0x3920;
inline constexpr KeyWord kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr KeyWord kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
inline constexpr KeyWord kIns = 0x5200, kDel = 0x5300;
inline constexpr KeyWord kCtrlLeft = 0x7300, kCtrlRight = 0x7400;
inline constexpr KeyWord kCtrlY = 0x1519;
inline constexpr KeyWord kF1 = 0x3B00;
inline constexpr KeyWord kMouseClick = 0xE800;

// F1..F10.
constexpr KeyWord F(int n) { return static_cast<KeyWord>((0x3A + n) << 8); }
// Alt with a letter (A..Z, either case) or a digit; 0 for anything else.
KeyWord Alt(char letter);
// The letter (upper case) or digit of an Alt key word, or 0.
char AltLetter(KeyWord key);
// The character of a key word (low byte); 0 for an extended key.
inline char CharOf(KeyWord key) { return static_cast<char>(key & 0xFF); }
}  // namespace key

namespace cmd {
inline constexpr Command kNone = 0;
inline constexpr Command kChar = 1;         // a printable character
inline constexpr Command kAccept = 3;       // Enter on the default button, an OK button
inline constexpr Command kQuit = 4;         // Escape, a Cancel button, the close spot
inline constexpr Command kError = 5;
inline constexpr Command kMouseDown = 6;
inline constexpr Command kLeft = 7;
inline constexpr Command kRight = 8;
inline constexpr Command kHome = 9;
inline constexpr Command kEnd = 10;
inline constexpr Command kEnter = 11;       // Enter: the dialog decides what it means
inline constexpr Command kUp = 12;          // a field's own line up
inline constexpr Command kDown = 13;        // a field's own line down
inline constexpr Command kPageUp = 14;
inline constexpr Command kPageDown = 15;
inline constexpr Command kBackspace = 16;
inline constexpr Command kDel = 17;
inline constexpr Command kIns = 18;
inline constexpr Command kClearField = 19;
inline constexpr Command kWordLeft = 20;
inline constexpr Command kWordRight = 21;
inline constexpr Command kToggle = 22;      // Space on a cluster
inline constexpr Command kHelp = 31;
inline constexpr Command kNextField = 32;
inline constexpr Command kPrevField = 33;
inline constexpr Command kHotKey = 34;      // an Alt-letter: the dialog looks for its owner
inline constexpr Command kMouseSel = 134;   // a mouse click
inline constexpr Command kMouseUp = 135;
}  // namespace cmd

// Mouse hot-spot codes on frames.
namespace hot {
inline constexpr int kNone = 0;
inline constexpr int kMove = 7, kResize = 8, kZoom = 9, kClose = 10;
}  // namespace hot

}  // namespace lettrium::kit
