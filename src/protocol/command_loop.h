// The main thread: handshake, then the command loop until "quit".
#pragma once

bool handshake();
void command_loop();
