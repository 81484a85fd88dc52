#pragma once
// Where printed log text goes. The sink starts undecided; start-up decides it with OpenLogFile. Until then
// (and when start-up never opens a log) the first message decides it lazily from the player settings:
//   - no player settings yet: print to standard output and decide later;
//   - usePlayerLog off: standard output;
//   - usePlayerLog on: the file named by PLORN_LOG_FILE, else $HOME/.config/plorn3d/Player.log (folder
//     created when missing; without HOME the text is dropped and the decision retried next time).
// A log file takes over standard output and standard error at the descriptor level, so text that other
// libraries print lands in the same file.
#include <cstdio>

// Opens `path` (truncating) as the log file and redirects standard output and standard error into it.
// An empty or null path, or a file that cannot be opened, makes standard output the sink.
void OpenLogFile(const char* path);

// Flushes standard output and gives standard output and standard error back the descriptors and stream
// positions they had before the log file took them over; closes the log file. Printing then goes to
// standard output.
void CloseLogRedirect();

// CloseLogRedirect, then makes the sink undecided again (tests, and a player that reopens its log).
void ResetLogSink();

// The player settings' view of the lazy sink. Registered by the player once its settings can be queried;
// with no query registered the settings count as not existing yet.
enum class PlayerLogSetting
{
    NoSettings,
    Off,
    On,
};
typedef PlayerLogSetting (*PlayerLogSettingQuery)();
void SetPlayerLogSettingQuery(PlayerLogSettingQuery query);

// The stream the printer writes to now, deciding the lazy sink when needed; null means drop the text.
FILE* LogSinkForPrinting();
