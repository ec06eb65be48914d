#include "Win32SerialPort.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "Win32Text.h"

namespace qel {

struct Win32SerialPort::Saved {
  DCB State{};
  COMMTIMEOUTS Timeouts{};
};

namespace {

BYTE ParityOf(int parity) {
  switch (parity) {
    case 1: return ODDPARITY;
    case 2: return EVENPARITY;
    case 3: return MARKPARITY;
    case 4: return SPACEPARITY;
    default: return NOPARITY;
  }
}

}  // namespace

std::string Win32DeviceName(const std::string& deviceName) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const bool comName = deviceName.size() > 3 && deviceName.size() <= 6 && upper(deviceName[0]) == 'C' &&
                       upper(deviceName[1]) == 'O' && upper(deviceName[2]) == 'M' &&
                       std::all_of(deviceName.begin() + 3, deviceName.end(), [](char c) { return c >= '0' && c <= '9'; });
  return comName ? "\\\\.\\COM" + deviceName.substr(3) : deviceName;
}

Win32SerialPort::Win32SerialPort() : handle_(INVALID_HANDLE_VALUE) {}

Win32SerialPort::~Win32SerialPort() { Close(); }

bool Win32SerialPort::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

bool Win32SerialPort::Open(const std::string& deviceName, const LineSettings& settings) {
  Close();
  const std::wstring name = WideName(Win32DeviceName(deviceName));
  if (name.empty() || settings.Baud <= 0) return false;
  // No sharing: a communications device admits one opener anyway, and a file
  // named here by mistake stays untouched by others while it is refused.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Only a communications device is a port: a regular file, pipe or console
  // has no comm state (and nothing is written to it).
  auto saved = std::make_unique<Saved>();
  saved->State.DCBlength = sizeof(DCB);
  if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &saved->State) || !GetCommTimeouts(h, &saved->Timeouts)) {
    CloseHandle(h);
    return false;
  }

  DCB dcb = saved->State;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = static_cast<DWORD>(settings.Baud);
  dcb.ByteSize = 8;
  dcb.Parity = ParityOf(settings.Parity);
  dcb.StopBits = settings.StopBits != 0 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = settings.Parity != 0 ? TRUE : FALSE;
  // No flow control of any kind, DTR and RTS held inactive: a module's line
  // driver must not be keyed by a handshake line.
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // A framing or parity error must not stall later reads until cleared: the
  // link judges a spoilt reply by its CRC.
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(h, &dcb)) {
    SetCommTimeouts(h, &saved->Timeouts);
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  saved_ = std::move(saved);
  baud_ = settings.Baud;
  EscapeCommFunction(h, CLRDTR);
  EscapeCommFunction(h, CLRRTS);
  if (!ApplyTimeouts()) {
    // A line whose reads have no known end is no line to use.
    Close();
    return false;
  }
  Purge();
  return true;
}

bool Win32SerialPort::ApplyTimeouts() {
  if (!IsOpen()) return false;
  COMMTIMEOUTS t{};
  if (timeoutMs_ == 0) {
    // Return at once with whatever has arrived (all zeros would mean "wait
    // for every byte, for ever").
    t.ReadIntervalTimeout = MAXDWORD;
  } else {
    // One total time for the whole read, however the bytes trickle in.
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs_);
  }
  // A write may take as long as its bytes need on the line (11 bit times a
  // byte at most) plus the time-out: a driver that completes a write only
  // when sent must not cut a long frame at a low baud rate.
  t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(11000 / baud_ + 1);
  t.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(timeoutMs_, 1));
  timeoutsSet_ = SetCommTimeouts(static_cast<HANDLE>(handle_), &t) != 0;
  return timeoutsSet_;
}

void Win32SerialPort::SetTimeoutMs(int ms) {
  const int wanted = ms < 0 ? 0 : ms;
  if (wanted == timeoutMs_ && IsOpen() && timeoutsSet_) return;
  timeoutMs_ = wanted;
  ApplyTimeouts();
}

void Win32SerialPort::Purge() {
  if (IsOpen()) PurgeComm(static_cast<HANDLE>(handle_), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
}

int Win32SerialPort::Write(const uint8_t* bytes, size_t count) {
  if (!IsOpen() || !timeoutsSet_) return -1;
  DWORD written = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, INT_MAX));
  if (!WriteFile(static_cast<HANDLE>(handle_), bytes, asked, &written, nullptr)) return -1;
  return static_cast<int>(written);
}

int Win32SerialPort::Read(uint8_t* bytes, size_t count) {
  if (!IsOpen() || !timeoutsSet_) return -1;
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, INT_MAX));
  // A removed USB adapter fails the read, or on some drivers lets it time out
  // empty; its error state can no longer be read either way.
  if (!ReadFile(static_cast<HANDLE>(handle_), bytes, asked, &got, nullptr)) return -1;
  if (got < asked) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &status)) return -1;
  }
  return static_cast<int>(got);
}

void Win32SerialPort::Close() {
  if (!IsOpen()) return;
  const HANDLE h = static_cast<HANDLE>(handle_);
  if (saved_) {
    SetCommState(h, &saved_->State);
    SetCommTimeouts(h, &saved_->Timeouts);
  }
  CloseHandle(h);
  handle_ = INVALID_HANDLE_VALUE;
  saved_.reset();
  timeoutsSet_ = false;
}

}  // namespace qel
