// The operating system's own serial line, chosen when the program is built:
// termios on POSIX systems, the Win32 communications API on Windows.
#pragma once

#ifdef _WIN32
#include "Win32SerialPort.h"
namespace qel {
using NativeSerialPort = Win32SerialPort;
}
#else
#include "PosixSerialPort.h"
namespace qel {
using NativeSerialPort = PosixSerialPort;
}
#endif
