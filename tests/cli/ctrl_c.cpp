// Run by windows_interrupt.sh under Wine, in a console: starts COMMAND-LINE,
// which writes to the pipe PIPE that nobody reads, so that the run cannot end
// by itself; once the run has opened the pipe, presses Ctrl-C in the console
// (this program ignores it) and prints the run's exit code as cmd's
// %ERRORLEVEL% shows it, a signed number.
//
//   ctrl_c.exe \\.\pipe\NAME COMMAND-LINE
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const HANDLE pipe = ::CreateNamedPipeW(argv[1], PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                         1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  // The rest of this program's own command line, as it was given.
  const std::wstring line = ::GetCommandLineW();
  const std::size_t at = line.find(argv[1]);
  if (at == std::wstring::npos) return 4;
  std::wstring command = line.substr(at + std::wstring(argv[1]).size());
  command.erase(0, command.find_first_not_of(L" \t\""));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process)) {
    return 5;
  }
  // Only now: the run must not inherit Ctrl-C ignored.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return 6;
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 7;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  std::printf("%d\n", static_cast<int>(code));
  return 0;
}
