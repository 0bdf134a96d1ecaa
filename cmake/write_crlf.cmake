# cmake -DINPUT=FILE -DOUTPUT=FILE -P write_crlf.cmake
# Copies a text file with Windows line ends (CR LF), whatever its line ends
# in the source tree: the release's texts are opened on Windows, where some
# editors show a file with bare LF as one long line.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
