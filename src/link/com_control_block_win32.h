#pragma once
// The device control block that CComLink::Configure wants on Windows (this
// header is for the Win32 files and the Windows tests only).
#include <windows.h>

#include <cstdint>

namespace qv {

// Sets, over the block the port had: the baud rate, binary mode, no parity
// checking, no CTS or DSR output flow control, DTR control "enable", no DSR
// sensitivity, transmission not continued on XOFF, no XON/XOFF in either
// direction, no error-character replacement, no null stripping, RTS control
// "enable", abort on error, the byte size, no parity and the stop-bit code.
void SetWantedControlBlock(DCB* dcb, uint32_t baud, int stopBits, int byteSize);

// True when the block already holds every one of those values: Configure
// then leaves the port alone.
bool ControlBlockMatches(const DCB& dcb, uint32_t baud, int stopBits, int byteSize);

}  // namespace qv
