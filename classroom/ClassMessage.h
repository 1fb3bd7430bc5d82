// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "scores/GameRecord.h"
#include "scores/HighscoreRow.h"
#include "scores/RecordedOutcome.h"

// What the game and the class service (ombrelux-klassendienst) say to each
// other over the service's Unix socket. One connection carries one request
// and its answer, each one frame: four bytes of length (big-endian), then
// that many bytes of text, lines of tab-separated fields.
//
//   SPIEL     a finished game: its line, then one line per apple
//             answer OK, NEIN<TAB>why (never again) or SPAETER<TAB>why
//   BESTE     the class's best three
//             answer BESTE<TAB>ja, then up to three lines name<TAB>points,
//             or BESTE<TAB>nein while the service has none to show
//   VERLAUF   the history of the child at the keyboard (the typed name on
//             the second line: it counts only where a room shares one
//             account); answer VERLAUF<TAB>ja and one line per apple, or
//             VERLAUF<TAB>nein
//
// Every wait on the socket has a deadline, and nothing read is trusted:
// each side takes only what the game can have written.
namespace classmessage
{

using Deadline = std::chrono::steady_clock::time_point;

// The most bytes of one frame: a game of 20,000 apples, or a history of
// 40,000, with room to spare.
constexpr std::size_t MAX_FRAME_BYTES = 4u << 20;
// The most apples one game brings (the class server takes no more).
constexpr std::size_t MAX_GAME_APPLES = 20000;
// The most apples a history brings back.
constexpr std::size_t MAX_HISTORY_APPLES = 40000;

// The socket the game looks for; OMBRELUX_KLASSENDIENST_SOCKET names
// another (a test's own service).
const char* const SOCKET_PATH = "/run/ombrelux/klassendienst.sock";
std::string SocketPath();

// Connects to the socket at path without waiting past deadline; -1 (and
// why) when nothing listens there or the deadline passed. The descriptor
// is non-blocking and close-on-exec.
int Connect(const std::string& path, Deadline deadline, std::string& why);
// One frame out or in; false (and why) on an error, a closed peer, a frame
// over MAX_FRAME_BYTES, or the deadline.
bool SendFrame(int fd, const std::string& payload, Deadline deadline, std::string& why);
bool ReceiveFrame(int fd, std::string& payload, Deadline deadline, std::string& why);
// Connects, sends request and waits for the answer; closes the socket.
bool Exchange(const std::string& path, const std::string& request, std::string& answer, Deadline deadline,
              std::string& why);

// A finished game as the SPIEL request carries it, and back. ReadGame takes
// only a game the game can have written: a stored name, apples the game
// can show, points of 100 to 500 for each struck apple that add up to the
// game's score, at most MAX_GAME_APPLES.
std::string GameRequest(const GameRecord& game);
bool ReadGame(const std::string& request, GameRecord& game, std::string& why);

std::string BestRequest();
std::string BestAnswer(bool known, const std::vector<std::pair<std::string, int>>& rows);
// rows as the highscore panel shows them; known false while the service
// has none.
bool ReadBestAnswer(const std::string& answer, bool& known, std::vector<HighscoreRow>& rows);

std::string HistoryRequest(const std::string& typedName);
bool ReadHistoryRequest(const std::string& request, std::string& typedName);
std::string HistoryAnswer(bool known, const std::vector<RecordedOutcome>& rows);
bool ReadHistoryAnswer(const std::string& answer, bool& known, std::vector<RecordedOutcome>& rows);

// The first line's first field: "SPIEL", "BESTE", "VERLAUF", "OK", ...
std::string Verb(const std::string& message);
// The answers to a game, and what they say.
std::string Accepted();
std::string Refused(const std::string& why);
std::string Later(const std::string& why);
enum GameAnswer
{
    ANSWER_STORED,  // the service has it
    ANSWER_REFUSED, // never to be sent again
    ANSWER_LATER    // kept and offered again
};
GameAnswer ReadGameAnswer(const std::string& answer, std::string& why);

// A login name as Debian's adduser and most directories make them: a
// lower-case letter or an underscore, then letters, digits, '_', '.', '-',
// at most 32 in all.
bool IsAccountName(const std::string& name);

// The shortest own answer time a child can have: a Space at least this
// long after the task could first be read. Faster is an answer typed before
// the task could be read, and tells nothing of the child's recall.
constexpr float MIN_OWN_SECONDS = 0.2f;
// What one struck apple can earn.
constexpr int APPLE_POINTS_MIN = 100;
constexpr int APPLE_POINTS_MAX = 500;
constexpr int APPLE_POINTS_STEP = 100;

} // namespace classmessage
