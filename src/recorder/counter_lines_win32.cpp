/*
 * Switches on DTR and RTS in the port settings and then by direct request.
 */
#include <windows.h>

#include "recorder/counter_worker.h"

namespace qv {

bool RaiseCounterPowerLines(ILink& link) {
  HANDLE h = static_cast<HANDLE>(link.Handle());
  if (!h) return false;
  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  // GetCommState needs the structure's length filled in beforehand.
  dcb.DCBlength = sizeof dcb;
  bool ok = GetCommState(h, &dcb) != 0;
  if (ok && (dcb.fDtrControl != DTR_CONTROL_ENABLE || dcb.fRtsControl != RTS_CONTROL_ENABLE)) {
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    ok = SetCommState(h, &dcb) != 0;
  }
  // A device without modem lines (a virtual port) has nothing to raise.
  const bool dtr = EscapeCommFunction(h, SETDTR) != 0 || GetLastError() == ERROR_NOT_SUPPORTED;
  // RTS is requested even when DTR failed, since the results are combined only at the end.
  const bool rts = EscapeCommFunction(h, SETRTS) != 0 || GetLastError() == ERROR_NOT_SUPPORTED;
  return ok && dtr && rts;
}

}  // namespace qv
