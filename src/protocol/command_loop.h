// The main thread under the xboard protocol: handshake, then the command
// loop until "quit".  The first token of the input, read by main, is handed
// in (nullptr at the end of the input).
#pragma once

bool handshake(const char* first_token);
void command_loop(const char* first_token);
