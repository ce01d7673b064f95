# Writes a UTF-8 text file the way Notepad on every Windows reads it: with a
# byte order mark (without one, older versions take it for the ANSI code
# page) and CR LF line ends.
#
#   cmake -DINPUT=guide-ja.md -DOUTPUT=guide-ja.txt -P WindowsText.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${OUTPUT}" "${bom}${text}")
