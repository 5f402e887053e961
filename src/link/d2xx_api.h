#pragma once
// The part of the D2XX library interface that CUsbLink uses: types, constants
// and the signatures of the functions it looks up by name. The values are the
// library's documented ones; the types are our own, sized as on Windows
// (32-bit DWORD and ULONG, pointer-sized handles).
#include <cstdint>

#if defined(_WIN32)
#define QV_D2XX_CALL __stdcall
#else
#define QV_D2XX_CALL
#endif

namespace qv::d2xx {

using FtHandle = void*;
using FtStatus = uint32_t;
using Dword = uint32_t;
using Ulong = uint32_t;
using Ushort = uint16_t;
using Uchar = uint8_t;
using Bool = int;  // the W32 functions' BOOL: non-zero is success

constexpr FtStatus FT_OK = 0;
constexpr FtStatus FT_INVALID_HANDLE = 1;
constexpr FtStatus FT_DEVICE_NOT_FOUND = 2;
constexpr FtStatus FT_DEVICE_NOT_OPENED = 3;
constexpr FtStatus FT_IO_ERROR = 4;
constexpr FtStatus FT_INVALID_PARAMETER = 6;
constexpr FtStatus FT_OTHER_ERROR = 18;

// FT_ListDevices and FT_W32_CreateFile flags.
constexpr Dword FT_OPEN_BY_SERIAL_NUMBER = 0x00000001;
constexpr Dword FT_OPEN_BY_DESCRIPTION = 0x00000002;
constexpr Dword FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr Dword FT_LIST_BY_INDEX = 0x40000000;
constexpr Dword FT_LIST_ALL = 0x20000000;

// FT_W32_CreateFile arguments (the Win32 values).
constexpr Dword kGenericRead = 0x80000000;
constexpr Dword kGenericWrite = 0x40000000;
constexpr Dword kOpenExisting = 3;
constexpr Dword kFileAttributeNormal = 0x80;

constexpr Ulong FT_PURGE_RX = 1;
constexpr Ulong FT_PURGE_TX = 2;
constexpr Ushort FT_FLOW_NONE = 0x0000;
constexpr Uchar FT_PARITY_NONE = 0;
constexpr Dword FT_EVENT_RXCHAR = 1;

// Longest strings FT_ListDevices writes, terminator included.
constexpr int kSerialBufferSize = 16;
constexpr int kDescriptionBufferSize = 64;

// The status record of FT_W32_ClearCommError: a word of flags, then the
// input and output queue counts (the layout of our ComStat).
struct FtComStat {
  Dword flags;
  Dword inQueue;
  Dword outQueue;
};

using FT_ListDevices_t = FtStatus(QV_D2XX_CALL*)(void* arg1, void* arg2, Dword flags);
using FT_W32_CreateFile_t = FtHandle(QV_D2XX_CALL*)(const char* name, Dword access, Dword share,
                                                    void* security, Dword create, Dword attrs,
                                                    void* templ);
using FT_W32_CloseHandle_t = Bool(QV_D2XX_CALL*)(FtHandle h);
using FT_Read_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, void* buf, Dword n, Dword* got);
using FT_Write_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, void* buf, Dword n, Dword* put);
using FT_SetBaudRate_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ulong baud);
using FT_SetDivisor_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ushort divisor);
using FT_SetDataCharacteristics_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Uchar wordLength,
                                                            Uchar stopBits, Uchar parity);
using FT_SetFlowControl_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ushort flow, Uchar xon, Uchar xoff);
using FT_ResetDevice_t = FtStatus(QV_D2XX_CALL*)(FtHandle h);
using FT_Purge_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ulong mask);
using FT_SetTimeouts_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ulong readMs, Ulong writeMs);
using FT_GetQueueStatus_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Dword* rxBytes);
using FT_SetLatencyTimer_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Uchar ms);
using FT_W32_ClearCommError_t = Bool(QV_D2XX_CALL*)(FtHandle h, Dword* errors, FtComStat* stat);
using FT_SetUSBParameters_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Ulong inSize, Ulong outSize);
using FT_SetEventNotification_t = FtStatus(QV_D2XX_CALL*)(FtHandle h, Dword mask, void* param);

// The functions in the order they are looked up; the library counts as loaded
// only when every one is found.
constexpr const char* kFunctionNames[17] = {
    "FT_ListDevices",       "FT_W32_CreateFile",       "FT_W32_CloseHandle",
    "FT_Read",              "FT_Write",                "FT_SetBaudRate",
    "FT_SetDivisor",        "FT_SetDataCharacteristics", "FT_SetFlowControl",
    "FT_ResetDevice",       "FT_Purge",                "FT_SetTimeouts",
    "FT_GetQueueStatus",    "FT_SetLatencyTimer",      "FT_W32_ClearCommError",
    "FT_SetUSBParameters",  "FT_SetEventNotification",
};

}  // namespace qv::d2xx
