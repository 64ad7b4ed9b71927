// The global position, the key history and the game snapshot.
#include "board/types.h"

Position position;
std::uint32_t side_to_move = WHITE;
KeyRecord KeyHistory[KEY_HISTORY_SIZE];
KeyRecord* history_top = KeyHistory;
GameSnapshot game_snapshot;
